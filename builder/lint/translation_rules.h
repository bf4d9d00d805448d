// The applier's English table and the code pages of the languages, as the
// translation rules of lint see them.
#pragma once
#include "format/package_writer.h"
#include "lint/finding.h"

#include <vector>

// A text or control of the applier and its English text, with "\n" escapes
// as Language.ini writes them.
struct EnglishText {
    int number;
    const char* text;
};

// Every looked-up text and every control with a text, by number.
std::vector<EnglishText> EnglishTable();
const EnglishText* FindEnglishText(int number);

// The ANSI code page Windows uses for a language identifier; 0 when lint
// does not know it.
int LanguageCodePage(int languageId);

// Each translated text: decodes in its language's code page, keeps the
// placeholders of the English text, and fits the applier's buffer.
void LintTranslations(const std::vector<AttachmentFile>& packageFiles, Findings& findings);
