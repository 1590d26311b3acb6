// Every document header that declares entries of the add-on function table, for the
// table's filler.
#pragma once

#include "document/current_document.h"
#include "document/document_listener.h"
#include "document/document_version_history.h"
#include "document/item_notification.h"
#include "document/ruler_guides.h"
