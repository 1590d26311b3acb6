// The answers that the page-item copy code asks of shared content: whether a page item's
// text or picture is shared by its project. Start-up installs them.
#pragma once

void installSharedContentTests();
void removeSharedContentTests();
