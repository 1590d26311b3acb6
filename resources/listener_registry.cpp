#include "resources/listener_registry.h"

ListenerRegistry::~ListenerRegistry() = default;
