// The client-libraries subsystem: code that extends the framework (secondary windows, say) implements
// `LibraryListener`, registers itself, and is called from every phase of the frame loop.
#pragma once

#include "framework/runtime/subsystem.h"

namespace ostrel {

struct OstrelEvent;

class LibraryListener {
public:
    virtual ~LibraryListener() = default;
    virtual void setup_pre() = 0;
    virtual void setup_post() = 0;
    virtual void update_loop() = 0;
    virtual void draw_pre() = 0;
    virtual void draw_post() = 0;
    virtual void event(const OstrelEvent* event) = 0;
    virtual void event_in_update_loop(const OstrelEvent* event) = 0;
    virtual void shutdown() = 0;
};

// Register with, or leave, the libraries subsystem. A listener may do either from inside one of its own
// operations (a window that closes itself): a listener removed during a walk is not called again, one added
// during a walk is called from the next walk on. Before the subsystem exists (in `settings()`) both warn
// and do nothing.
void register_library(LibraryListener* listener);
void unregister_library(const LibraryListener* listener);

namespace subsystem {
// The record's own operations: append (null ignored, duplicates kept) and remove the first entry.
void register_library(LibraryListener* listener);
void unregister_library(const LibraryListener* listener);
}  // namespace subsystem

}  // namespace ostrel

// A new client-libraries record, owned by the caller.
ostrel::Subsystem* ostrel_create_subsystem_libraries();
