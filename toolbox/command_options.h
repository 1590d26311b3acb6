// The options of a command line, read the way Linux tools read them (getopt_long): short
// options that may be grouped, long options, "--" to end them, operands in any place.
#pragma once

#include <string>
#include <vector>

struct CommandOption {
    const char* longName;  // without the leading "--"
    char shortName;        // also the option's key in the results
    bool takesValue;
};

struct CommandOptionValue {
    char shortName;
    std::string value;  // empty for an option without a value
};

struct CommandOptions {
    std::vector<CommandOptionValue> options;  // in the order given
    std::vector<std::string> operands;
    std::string error;  // why the line was refused: "unknown option '--bogus'"
};

// Reads argv[1..argc-1] against the table; false with the error set when an option is
// unknown or lacks its value. Prints nothing.
bool ReadCommandOptions(int argc, char** argv, const std::vector<CommandOption>& table,
                        CommandOptions* out);
