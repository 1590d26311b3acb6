// The program's entry point: the command line, start-up, the main job and shut-down.
//   galley [--help] [--version] [-o FOLDER] [FILE...]
//   galley --window [FILE]
// Exit status: 0 done, 1 a failure (a file, the resources, the job, standard output),
// 2 a command line that cannot be read.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/open_files.h"
#include "app/sample_job.h"
#include "app/sample_items.h"
#include "app/sample_project.h"
#include "app/window_session.h"
#include "document/document_record.h"
#include "fileformat/system_exceptions.h"
#include "fonts/font_service.h"
#include "modules/hook_bus.h"
#include "modules/program_startup.h"
#include "modules/ui/startup_message_dialog.h"
#include "output/ui/output_menu_toggle.h"
#include "shell/commands/main_menus.h"
#include "shell/interface_slots.h"
#include "text/stories/story_operations.h"
#include "text/ui/menu_switch.h"
#include "toolbox/command_options.h"
#include "toolbox/cups_printers.h"
#include "toolbox/files.h"
#include "toolbox/resource_locations.h"
#include "toolbox/result_text.h"
#include "view/display_toggles_menu.h"
#include "view/document_windows.h"

namespace {

// The menus are built once the hook bus is up: the program's own menus first, then each
// part of the program that keeps menu items adds them (hook 6) and gives them their texts
// (hook 7).
void buildProgramMenus() {
    buildMainMenus();
    installDisplayHooks();
    installOutputToggleHooks();
    installMenuSwitchHooks();
    callHookHandlers(kHookAllModules, kHookBuildMenus, nullptr, 0, nullptr);
    callHookHandlers(kHookAllModules, kHookUpdateMenus, nullptr, 0, nullptr);
}

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
    "Usage: galley [OPTION]... [FILE]...\n"
    "  or:  galley --window [FILE]\n"
    "Make sample layouts, save one with its pages and items in a new document file, open\n"
    "it again and compare, compose the text of its chain of text boxes, draw a sample page\n"
    "with the composed lines into a new PNG picture, record the layout's pages into a new\n"
    "metafile picture and print them to a new PostScript file, all four in the output folder.\n"
    "\n"
    "  -o, --output FOLDER  write the files into FOLDER (default: the current folder)\n"
    "  -w, --window         show FILE's project, or a new project, in a window on the X\n"
    "                       display ($DISPLAY) until the window is closed\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Files are named galley-sample-N.gdoc, galley-sample-N.png, galley-sample-N.wmf and\n"
    "galley-sample-N.ps\n"
    "with the first N for which none exists; no existing file is changed.\n"
    "\n"
    "With FILE arguments, each document file (format C or D) is opened instead, told in\n"
    "plain words, its text composed, and each of its pages drawn with its text into a new\n"
    "PNG picture NAME-page-N.png in the output folder, and each of its layouts printed to\n"
    "a new PostScript file NAME-N.ps there; a file that cannot be opened stops the program\n"
    "with status 1, and so does a page picture or PostScript file that cannot be written\n"
    "(after that file's other pages).\n"
    "\n"
    "The resource file galley.rsrc is taken from GALLEY_RESOURCE_FILE when it is set, else\n"
    "from beside the program, from share/galley beside its bin folder, or from galley/ in\n"
    "the folders of XDG_DATA_DIRS.\n";

struct Options {
    bool help = false, version = false, window = false;
    std::string outputFolder = ".";
    std::vector<std::string> files;
};

void complain(const std::string& message) { std::fprintf(stderr, "galley: %s\n", message.c_str()); }

// Standard output written through to its file or device; a write that failed (a full
// disk, a closed pipe) turns the status into a failure.
int finish(int status) {
    if (OSErr err = FileFlushStandardOutput()) {
        complain("cannot write to standard output: " + ResultCodeText(err));
        return kExitFailure;
    }
    return status;
}

// Why a path named as the resource file is no file to read: a folder, a device or another
// special file; empty when it is a regular file or nothing at all.
std::string notAFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return {};
    if (std::filesystem::is_directory(status)) return "it is a folder, not a resource file";
    return "it is a device or other special file, not a resource file";
}

std::string startFailure(OSErr err) {
    std::string path = findApplicationResourceFile();
    if (!path.empty()) {
        const std::string why = notAFile(path);
        return "cannot open resource file " + path + ": " + (why.empty() ? ResultCodeText(err) : why);
    }
    std::string places;
    for (const std::string& candidate : applicationResourceCandidates())
        places += (places.empty() ? "" : ", ") + candidate;
    return "cannot find resource file " + std::string(kApplicationResourceName) + " (looked at " + places +
           "; set GALLEY_RESOURCE_FILE to its path): " + ResultCodeText(err);
}

int32_t onDocumentClosed(void* block) {
    const auto* b = static_cast<const DocumentClosedBlock*>(block);
    if (b->scrap)
        std::printf("Modules were told that the scrap document closed.\n");
    else
        std::printf("Modules were told that \"%s\" closed (format %c).\n", b->name,
                    static_cast<char>(b->versionLetter));
    return 0;
}

// The project step: a project of three layouts, told in plain sentences.
bool showSampleProject(SampleJob& job) {
    if (printSampleProject(std::cout)) return true;
    job.error = "the sample project did not come out as it should";
    return false;
}

// The page-items step: a layout's pages and what each holds, the layout saved and opened
// again, and its text chain composed onto the sample page.
bool showSamplePageItems(SampleJob& job) {
    const auto keep = [&](DocumentRecord& layout) {
        return colourSampleBox(job, layout) && saveAndReopenLayout(job, layout) && typeSampleText(job, layout) &&
               markSamplePage(job, layout) && composeSampleText(job, layout) &&
               recordSamplePages(job, layout) && printSamplePages(job, layout);
    };
    if (printSamplePageItems(std::cout, keep))
        return true;
    if (!job.error.empty()) return false;
    job.error = "the sample page items did not come out as they should";
    return false;
}

// The main job, a step a line; a step answers false with job.error set.
using JobStep = bool (*)(SampleJob&);
constexpr JobStep kMainJobSteps[] = {
    makeSampleLayout,
    makeBoxOutline,
    createSampleFiles,
    drawSamplePage,
    showSamplePageItems,
    showSampleProject,
    writeSamplePicture,
    reportSampleFiles,
};

int runMainJob(const Options& options) {
    if (OSErr err = startProgramShowingMessages(); err != noErr) {
        complain(startFailure(err));
        return kExitFailure;
    }
    std::printf("Galley started: hook bus up, scrap document at index %d.\n", scrapDocumentIndex);
    buildProgramMenus();
    // The hidden document draws into a window of its own that shows nothing.
    createHiddenDocumentWindow(scrapDocumentIndex, nullptr);
    registerHookHandler(kHookDocumentClosed, onDocumentClosed, kHookModeInTurn, kHookPriorityProgram, nullptr);

    SampleJob job;
    job.outputFolder = options.outputFolder;
    bool done = true;
    for (JobStep step : kMainJobSteps)
        if (!(done = step(job))) break;
    // Standard output is flushed before the files are kept, so that a failed report
    // removes them like any other failure.
    if (done && FileFlushStandardOutput() != noErr) done = false;
    finishSampleJob(job, done);
    // What composition kept for the documents goes with them: the fonts it opened and the
    // copy of the last paragraph format.
    if (fontServiceExists()) destroyFontService();
    clearCurrentParagraphFormat();
    destroyDocumentWindow(scrapDocumentIndex, false);
    stopProgram();
    if (!done && !job.error.empty()) complain(job.error);
    return done ? 0 : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    if (!FileReserveStandardStreams()) {
        complain("cannot write to standard output: it is closed");
        return kExitFailure;
    }
    installFaultHandlers();
    // The add-on function table carries the entries on windows and dialogs too.
    installInterfaceSlots();
    // The system's printers are the CUPS server's destinations (none without a server).
    setPrinterBackend(std::make_unique<CupsPrinterBackend>());
    const std::vector<CommandOption> table = {
        {"help", 'h', false}, {"version", 'V', false}, {"output", 'o', true}, {"window", 'w', false}};
    CommandOptions read;
    if (!ReadCommandOptions(argc, argv, table, &read)) {
        complain(read.error);
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    Options options;
    options.files = read.operands;
    for (const CommandOptionValue& o : read.options) {
        if (o.shortName == 'h') options.help = true;
        if (o.shortName == 'V') options.version = true;
        if (o.shortName == 'o') options.outputFolder = o.value;
        if (o.shortName == 'w') options.window = true;
    }

    if (options.help) {
        std::fputs(kUsage, stdout);
        return finish(0);
    }
    if (options.version) {
        std::printf("galley %s\n", GALLEY_VERSION);
        return finish(0);
    }
    if (options.outputFolder.empty()) {
        complain("cannot use an empty name as the output folder");
        return finish(kExitFailure);
    }
    if (options.window) {
        if (options.files.size() > 1) {
            complain("a window shows one file");
            std::fputs(kUsage, stderr);
            return kExitUsage;
        }
        if (OSErr err = startProgramShowingMessages(); err != noErr) {
            complain(startFailure(err));
            return finish(kExitFailure);
        }
        buildProgramMenus();
        const int status = runWindowSession(options.files.empty() ? std::string() : options.files.front(), complain);
        stopProgram();
        return finish(status);
    }
    if (!options.files.empty()) {
        if (OSErr err = startProgramShowingMessages(); err != noErr) {
            complain(startFailure(err));
            return finish(kExitFailure);
        }
        buildProgramMenus();
        const int status = openDocumentFiles(options.files, options.outputFolder);
        if (fontServiceExists()) destroyFontService();
        clearCurrentParagraphFormat();
        stopProgram();
        return finish(status);
    }
    int32_t folder = 0;
    if (OSErr err = FileFolderId(options.outputFolder.c_str(), &folder)) {
        int16_t ref = 0;
        bool isFile = FileOpenPath(options.outputFolder.c_str(), false, &ref) == noErr;
        if (isFile) FileClose(ref);
        complain("cannot use " + options.outputFolder + " as the output folder: " +
                 (isFile ? std::string("it is a file") : ResultCodeText(err)));
        return finish(kExitFailure);
    }
    options.outputFolder = FileFolderPath(folder);
    return finish(runMainJob(options));
}
