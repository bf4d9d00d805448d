// tarvelion-builder inspect: a look inside a package exe. Whatever follows
// the package (a signature) is passed over, as the applier does.
#include "cli/command_table.h"
#include "cli/commands.h"
#include "package/package_files.h"
#include "report/inspect_report.h"

#include <memory>

namespace {

struct InspectOptions {
    std::string package;
    bool json = false;
};

// A package that ReadPackage cannot read throws, and the message gains the path and what the
// applier would do with it. A problem in the patch data is instead recorded in patch.error, shown
// in the report, and turned into ExitFound.
int RunInspect(const InspectOptions& o) {
    InspectedPackage inspected;
    inspected.path = o.package;
    const PackageBytes bytes = ReadFileBytes(o.package);
    inspected.fileSize = bytes.size();
    try {
        inspected.contents = ReadPackage(bytes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(o.package + ": " + e.what() +
                                 "; the applier would refuse it as damaged");
    }
    inspected.patch = ListPatchData(inspected.contents.patchData);
    // The same inspected data is printed either as indented JSON or as text.
    PrintOut(o.json ? InspectJson(inspected).dump(2) + "\n" : InspectText(inspected));
    return inspected.patch.error.empty() ? ExitOk : ExitFound;
}

} // namespace

CommandRunner DefineInspectCommand(CLI::App& command) {
    auto o = std::make_shared<InspectOptions>();
    command.add_option("package", o->package, "the package exe")->required()->type_name("PACKAGE");
    command.add_flag("--json", o->json, "the same as JSON, for scripts");
    return [o] { return RunGuarded("inspect", [&] { return RunInspect(*o); }); };
}
