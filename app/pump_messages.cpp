/*
 * Passes the render loop's request on to the event dispatcher.
 */
#include "app/pump_messages.h"

#include "app/ui/event_dispatch.h"

void PumpMessages() {
    DispatchPendingEvents();
}
