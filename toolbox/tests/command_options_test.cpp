/*
 * Feeds argument lists to ReadCommandOptions and compares the accepted flag, the error text and
 * what was read. One table of cases drives it all: each case's arguments go behind a program name
 * into an argv built for that case, and the options that come back are flattened by a helper into
 * short texts that compare as plain strings.
 */
#include "toolbox/command_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::vector<CommandOption> kTable = {
    {"help", 'h', false}, {"version", 'V', false}, {"output", 'o', true}};

// "h", "o=dir" and so on: the options read, in order.
std::vector<std::string> summary(const CommandOptions& read) {
    // An empty value gives the bare letter, so an option with no value and one given an empty
    // value look the same here.
    std::vector<std::string> out;
    for (const CommandOptionValue& v : read.options)
        out.push_back(std::string(1, v.shortName) + (v.value.empty() ? "" : "=" + v.value));
    return out;
}

TEST(CommandOptions, ReadsOptionsAndOperandsAsLinuxToolsDo) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> options, operands;
        const char* error;  // null when the line is accepted
    };
    const Case cases[] = {
        {{}, {}, {}, nullptr},
        {{"--help"}, {"h"}, {}, nullptr},
        {{"--he"}, {"h"}, {}, nullptr},  // an unambiguous prefix
        {{"-hV"}, {"h", "V"}, {}, nullptr},
        {{"-o", "out", "a.gdoc"}, {"o=out"}, {"a.gdoc"}, nullptr},
        {{"a", "-oout", "b"}, {"o=out"}, {"a", "b"}, nullptr},
        {{"--output=out", "--", "-h"}, {"o=out"}, {"-h"}, nullptr},
        {{"--output", "out"}, {"o=out"}, {}, nullptr},
        {{"--bogus"}, {}, {}, "unknown option '--bogus'"},
        {{"--bogus=1"}, {}, {}, "unknown option '--bogus=1'"},
        {{"-x"}, {}, {}, "unknown option '-x'"},
        {{"--help", "-hx"}, {}, {}, "unknown option '-x'"},
        {{"-o"}, {}, {}, "option '-o' needs a value"},
        {{"--output"}, {}, {}, "option '--output' needs a value"},
        {{"--help=yes"}, {}, {}, "option '--help' takes no value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage = {"galley"};
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        std::string line;
        // The pointers are taken only once storage is complete: a later insertion could move the
        // strings and leave argv dangling.
        for (std::string& s : storage) {
            argv.push_back(s.data());
            line += s + " ";
        }
        argv.push_back(nullptr);
        SCOPED_TRACE(line);
        CommandOptions read;
        bool ok = ReadCommandOptions(static_cast<int>(storage.size()), argv.data(), kTable, &read);
        EXPECT_EQ(ok, c.error == nullptr);
        EXPECT_EQ(read.error, c.error ? c.error : "");
        // After an error the lists are not compared: in "--help -hx" two good options come before
        // the bad one.
        if (!c.error) {
            EXPECT_EQ(summary(read), c.options);
            EXPECT_EQ(read.operands, c.operands);
        }
    }
}

}  // namespace
