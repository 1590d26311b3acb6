// Output start-up and shutdown: the program-wide output-setting sets come from the settings
// folder when output starts and go back to it when output ends.
#pragma once

void startOutput();
void stopOutput();
