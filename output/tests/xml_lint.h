// xmllint as the independent judge of the XML files that tests write: its complaints, or
// empty when it accepts the file.
#pragma once

#include <cstdio>
#include <string>

inline std::string xmlLintComplaints(const std::string& path) {
    const std::string command = "xmllint --noout '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "no xmllint";
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int status = pclose(pipe);
    return status == 0 ? out : "exit " + std::to_string(status) + ": " + out;
}
