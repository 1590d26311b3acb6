// Output start-up and shutdown: the program-wide output-setting sets come from the settings
// folder when output starts and go back to it when output ends.
#pragma once

void startOutput();
void stopOutput();

// The interface's progress display of output, made before the kinds at start-up and gone
// after them at the end; installed by the interface (none: output shows no progress).
using OutputInterfaceCall = void (*)();
void setOutputManagerCalls(OutputInterfaceCall start, OutputInterfaceCall stop);
OutputInterfaceCall installedOutputManagerStart();
