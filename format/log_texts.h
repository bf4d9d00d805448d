// The update log, Tarvelion.log in the destination folder: one line per
// patch entry, the relative path without its leading backslash, " -> ", the
// outcome's text, CR LF. The built-in English texts, typos included, as the
// applier's string table holds them (a language table may replace them) and
// as the builder's verify predicts them. Plain macros, for the resource
// script too.
#pragma once

#define UPDATE_LOG_FILE_NAME "Tarvelion.log"
#define LOG_LINE_SEPARATOR " -> "
#define LOG_LINE_END "\r\n"

#define LOG_TEXT_FILE_UPDATED "File updated sucessfully!"
#define LOG_TEXT_ATTACHED_ADDED "Attached file added successfully!"
#define LOG_TEXT_ATTACHED_OVERWRITTEN "Attached file existed, and overwritten."
#define LOG_TEXT_ATTACHED_SKIPPED "Attached file existed, and skipped by user."
#define LOG_TEXT_ATTACHED_CRC_ERROR "Attached file CRC error; Skipped."
#define LOG_TEXT_ORIGINAL_MISSING "Original file not existed; Skipped."
#define LOG_TEXT_ORIGINAL_CRC_ERROR "Original file CRC error; Skipped."
#define LOG_TEXT_UPDATED_CRC_ERROR "Updated file CRC error; Original file restored."
#define LOG_TEXT_DATA_ERROR "Data file error; Opration canceled!"
#define LOG_TEXT_ALREADY_UPDATED "Original file was updated; Skipped."
#define LOG_TEXT_ACCESS_DENIED "Access of original file is denied; Skipped."
