/*
 * Answers each request alike with one message box, then reports it handled.
 */
#include "shell/ole/insert_object.h"

#include "shell/commands/command_switch.h"
#include "toolbox/alerts.h"

int32_t insertObjectCommand(CommandRequest&) {
    ShowMessageBox(512, 0, "No object server is available to make a new object.", 0);
    return 0;
}
