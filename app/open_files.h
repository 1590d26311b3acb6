// The main job for document files named on the command line: each is opened, told in
// plain words and its pages drawn into PNG pictures in the output folder.
#pragma once

#include <string>
#include <vector>

// 0 when every file opened; 1 at the first that did not (its name and the reason told).
int openDocumentFiles(const std::vector<std::string>& files, const std::string& outputFolder);

