// The process-wide core events.
#include "ofEvents.h"

ofCoreEvents& ofEvents() {
    static ofCoreEvents events;
    return events;
}
