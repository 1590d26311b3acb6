#include "toolbox/command_options.h"

#include <getopt.h>

namespace {

const CommandOption* optionOfShortName(const std::vector<CommandOption>& table, int c) {
    for (const CommandOption& o : table)
        if (o.shortName == c) return &o;
    return nullptr;
}

// The refused option as the user wrote it: getopt names a short option by its letter and
// a long one only through the argument just read, which is a long option when it starts
// with "--" and, for a known option, names it.
std::string writtenOption(const std::vector<CommandOption>& table, const char* lastArgument, int letter) {
    std::string last = lastArgument;
    if (last.rfind("--", 0) == 0) {
        const CommandOption* o = optionOfShortName(table, letter);
        std::string name = last.substr(2, last.find('=') - 2);
        if (!letter || (o && !name.empty() && std::string(o->longName).rfind(name, 0) == 0)) return last;
    }
    return std::string("-") + static_cast<char>(letter);
}

}  // namespace

bool ReadCommandOptions(int argc, char** argv, const std::vector<CommandOption>& table,
                        CommandOptions* out) {
    *out = CommandOptions{};
    // A leading ':' tells a missing value apart from an unknown option.
    std::string shortOptions = ":";
    std::vector<option> longOptions;
    for (const CommandOption& o : table) {
        shortOptions += o.shortName;
        if (o.takesValue) shortOptions += ':';
        longOptions.push_back({o.longName, o.takesValue ? required_argument : no_argument, nullptr, o.shortName});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    opterr = 0;
    optind = 0;  // 0 starts glibc's reader afresh, for a second command line in one process
    for (int c; (c = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr)) != -1;) {
        const CommandOption* o = optionOfShortName(table, c);
        if (c != '?' && c != ':' && o) {
            out->options.push_back({o->shortName, o->takesValue && optarg ? optarg : ""});
            continue;
        }
        std::string written = writtenOption(table, argv[optind - 1], optopt);
        out->error = c == ':' ? "option '" + written + "' needs a value"
                     : written.find('=') != std::string::npos && optopt
                         ? "option '" + written.substr(0, written.find('=')) + "' takes no value"
                         : "unknown option '" + written + "'";
        return false;
    }
    for (int i = optind; i < argc; ++i) out->operands.push_back(argv[i]);
    return true;
}
