/*
 * Shows one native dialog at a time and carries its answer from SDL's callback back to the sketch.
 * A public function builds a heap-allocated Request, claims the open flag and gives SDL a numeric
 * ticket; the callback trades the ticket for the request and passes it to deliver. From there an
 * asynchronous request waits in a queue until drain runs its callback and deletes it, while a
 * blocking one wakes select_blocking, which deletes it itself. One mutex guards the queue and the
 * ticket map, and it is not held while sketch callbacks run.
 */
#include "framework/platform/file_dialogs.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "framework/api/files.h"
#include "framework/console/console.h"
#include "framework/platform/backend.h"
#include "framework/platform/sdl_calls.h"

namespace ostrel {
namespace file_dialogs {
namespace {

// Stays true until the answer has been handled, not just until the dialog closes: for asynchronous
// requests drain clears it.
std::atomic<bool> dialog_open{false};
// Guards `completed`, `in_flight` and `next_ticket`, which SDL's callback may reach from another
// thread.
std::mutex completed_mutex;
std::vector<Request*> completed;  // answered, waiting for drain
// Shown and not answered yet, by the ticket SDL carries as user data. A ticket, not the pointer, so that an
// answer arriving after shutdown freed the request finds nothing instead of freed memory.
std::unordered_map<uintptr_t, Request*> in_flight;
// Counts up without reusing numbers, so a late answer cannot be matched to a newer request.
uintptr_t next_ticket = 1;
// The error of the answer whose callback runs (main thread).
std::string delivering_error;

// Elsewhere an empty error text means there was no error, so a failure has to yield some text even
// when SDL gives none.
std::string sdl_error_text() {
    std::string text = SDL_GetError();
    return text.empty() ? std::string("unknown error") : text;
}

// The default covers one file and several files alike; show_file_dialog tells them apart with a
// property.
SDL_FileDialogType dialog_type(Kind kind) {
    switch (kind) {
        case SELECT_FOLDER:
            return SDL_FILEDIALOG_OPENFOLDER;
        case SELECT_OUTPUT:
            return SDL_FILEDIALOG_SAVEFILE;
        default:
            return SDL_FILEDIALOG_OPENFILE;
    }
}

// The request of a ticket, taken out of `in_flight`; null when shutdown already dropped it.
Request* take_in_flight(void* ticket) {
    // Lookup and removal happen under one lock, so a request goes either to the callback or to
    // shutdown, not to both.
    std::lock_guard<std::mutex> lock(completed_mutex);
    auto it = in_flight.find(reinterpret_cast<uintptr_t>(ticket));
    if (it == in_flight.end()) return nullptr;
    Request* request = it->second;
    in_flight.erase(it);
    return request;
}

void SDLCALL file_dialog_result_callback(void* ticket, const char* const* files, int) {
    Request* request = take_in_flight(ticket);
    if (request == nullptr) return;
    // SDL passes null for a failure and an empty list for a cancelled dialog. The error is read
    // right here because SDL keeps it per thread.
    if (files == nullptr) {
        deliver(request, {}, sdl_error_text());
        return;
    }
    std::vector<std::string> paths;
    // The paths are copied because SDL's list is valid only during the callback.
    for (const char* const* f = files; *f != nullptr; ++f) paths.emplace_back(*f);
    deliver(request, std::move(paths), "");
}

void show_file_dialog(Request* request) {
    void* ticket = nullptr;
    {
        // The request is registered before the dialog is shown, since the answer can arrive before
        // the show call returns.
        std::lock_guard<std::mutex> lock(completed_mutex);
        ticket = reinterpret_cast<void*>(next_ticket);
        in_flight.emplace(next_ticket++, request);
    }
    const SDL_PropertiesID props = SDL_CreateProperties();
    if (props == 0) {
        // SDL will not call back in this case, so the failure is delivered from here. For an
        // asynchronous request drain then reports it and clears the open flag.
        if (take_in_flight(ticket) != nullptr) deliver(request, {}, sdl_error_text());
        return;
    }
    SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, request->title.c_str());
    SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_LOCATION_STRING, request->location.c_str());
    SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_WINDOW_POINTER, backend::get_native_window());
    SDL_SetBooleanProperty(props, SDL_PROP_FILE_DIALOG_MANY_BOOLEAN, request->kind == SELECT_INPUTS);
    if (!request->sdl_filters.empty()) {
        // The array belongs to the request, so this pointer holds only as long as the request
        // does.
        SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER, request->sdl_filters.data());
        SDL_SetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER,
                              static_cast<Sint64>(request->sdl_filters.size()));
    }
    backend::sdl_calls().ShowFileDialogWithProperties(dialog_type(request->kind), file_dialog_result_callback, ticket,
                                                      props);
    SDL_DestroyProperties(props);
}

// A refused request is still delivered, so its callback runs from drain with an empty result and
// the error text.
void launch(Request* request) {
    if (!try_acquire()) {
        deliver(request, {}, "dialog already open");
        return;
    }
    // Set only after the flag was claimed. A refused request keeps false, so draining it does not
    // clear the flag held by the dialog that is still open.
    request->releases_flag = true;
    show_file_dialog(request);
}

// The public functions pass one of the two callbacks and null for the other. Both are stored
// before the launch because the answer may follow immediately.
void start(Kind kind, const std::string& title, void (*callback)(const std::string&),
           void (*callback_multi)(const std::vector<std::string>&), const std::vector<FileFilter>& filters,
           const std::string& location) {
    Request* request = create(kind, title, filters, normalize_location(location));
    request->callback = callback;
    request->callback_multi = callback_multi;
    launch(request);
}

std::string select_blocking(Kind kind, const std::string& title, const std::string& location) {
    if (!try_acquire()) {
        warning("file dialog :: dialog already open");
        return {};
    }
    Request* request = create(kind, title, {}, normalize_location(location));
    // Must be set before the dialog is shown: deliver reads it to choose between waking this
    // thread and queueing the request.
    request->blocking = true;
    show_file_dialog(request);
    // The acquire load pairs with the release store in deliver, so the paths and error text are
    // visible once `done` is true. Events are pumped about every 10 ms, as some systems' dialogs
    // need a running event loop to answer.
    while (!request->done.load(std::memory_order_acquire)) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    // Done here because a blocking request does not pass through drain.
    release();
    if (!request->error_text.empty()) warning("file dialog :: ", request->error_text);
    std::string result = request->paths.empty() ? std::string() : request->paths.front();
    delete request;
    return result;
}

}  // namespace

// An empty location becomes the sketch's folder. An existing folder gets a trailing slash, so
// "/data/music" turns into "/data/music/" and is not taken for a file named "music" in "/data".
// Anything else, such as "/data/new.wav", is kept as it is.
std::string normalize_location(const std::string& location) {
    if (location.empty()) return sketchPath();
    const char last = location.back();
    if (last == '/' || last == '\\') return location;
    return directory_exists(location) ? location + "/" : location;
}

Request* create(Kind kind, const std::string& title, const std::vector<FileFilter>& filters,
                const std::string& location) {
    auto* request = new Request;
    request->kind = kind;
    request->title = title;
    request->location = location;
    request->filters = filters;
    request->sdl_filters.reserve(request->filters.size());
    // The loop runs over the request's own copy, not the parameter, because SDL's entries hold raw
    // pointers into these strings. Changing `filters` afterwards would leave them dangling.
    for (const FileFilter& f : request->filters) request->sdl_filters.push_back({f.name.c_str(), f.pattern.c_str()});
    return request;
}

// Testing and setting are one atomic step, so two callers cannot both find the flag free.
bool try_acquire() {
    bool expected = false;
    return dialog_open.compare_exchange_strong(expected, true, std::memory_order_acq_rel, std::memory_order_acquire);
}

void release() { dialog_open.store(false, std::memory_order_release); }
bool is_open() { return dialog_open.load(std::memory_order_acquire); }

void deliver(Request* request, std::vector<std::string> paths, const std::string& error_text) {
    request->paths = std::move(paths);
    request->error_text = error_text;
    if (request->blocking) {
        // Has to be the last access to the request: once `done` is true, the waiting thread may
        // delete it.
        request->done.store(true, std::memory_order_release);
        return;
    }
    std::lock_guard<std::mutex> lock(completed_mutex);
    completed.push_back(request);
}

// Hands over each answered request in order, first clearing the open flag if the request holds it,
// then running its callback and deleting it.
void drain() {
    std::vector<Request*> answered;
    {
        std::lock_guard<std::mutex> lock(completed_mutex);
        // Taking the whole queue lets the callbacks run without the lock. A callback that starts
        // another dialog locks the same mutex, which would deadlock otherwise. Answers that arrive
        // meanwhile wait for the next call.
        answered.swap(completed);
    }
    for (Request* request : answered) {
        if (request->releases_flag) release();  // so the callback may open the next dialog
        if (!request->error_text.empty()) warning("file dialog :: ", request->error_text);
        delivering_error = request->error_text;
        if (request->callback_multi != nullptr) {
            request->callback_multi(request->paths);
        } else if (request->callback != nullptr) {
            // The single-path callback also runs after a cancel or a failure, then with an empty
            // string.
            request->callback(request->paths.empty() ? std::string() : request->paths.front());
        }
        delivering_error.clear();
        delete request;
    }
}

// Counts answers waiting for drain, not dialogs still on screen.
size_t pending() {
    std::lock_guard<std::mutex> lock(completed_mutex);
    return completed.size();
}

void shutdown() {
    std::vector<Request*> dropped;
    {
        std::lock_guard<std::mutex> lock(completed_mutex);
        dropped.swap(completed);
        // Blocking requests belong to the thread waiting for them; only the asynchronous ones are ours.
        for (auto it = in_flight.begin(); it != in_flight.end();) {
            // It stays in the map so that its answer still gets through; deleting it would leave
            // select_blocking polling freed memory.
            if (it->second->blocking) {
                ++it;
            } else {
                dropped.push_back(it->second);
                it = in_flight.erase(it);
            }
        }
    }
    for (Request* request : dropped) delete request;
    // The deleted requests no longer reach drain, so the flag is cleared here.
    release();
}

}  // namespace file_dialogs

// Returns a reference to text that drain clears after the callback, so a sketch that needs it
// later must copy it.
const std::string& fileDialogError() { return file_dialogs::delivering_error; }

void selectFolder(const std::string& title, void (*callback)(const std::string&), const std::string& location) {
    file_dialogs::start(file_dialogs::SELECT_FOLDER, title, callback, nullptr, {}, location);
}

void selectInput(const std::string& title, void (*callback)(const std::string&), const std::vector<FileFilter>& filters,
                 const std::string& location) {
    file_dialogs::start(file_dialogs::SELECT_INPUT, title, callback, nullptr, filters, location);
}

// The only form that uses the list callback; a cancelled dialog gives it an empty list.
void selectInputs(const std::string& title, void (*callback)(const std::vector<std::string>&),
                  const std::vector<FileFilter>& filters, const std::string& location) {
    file_dialogs::start(file_dialogs::SELECT_INPUTS, title, nullptr, callback, filters, location);
}

void selectOutput(const std::string& title, void (*callback)(const std::string&),
                  const std::vector<FileFilter>& filters, const std::string& location) {
    file_dialogs::start(file_dialogs::SELECT_OUTPUT, title, callback, nullptr, filters, location);
}

// Chosen over the asynchronous form when no callback is passed. An empty result can mean a cancel
// or a failure; only a failure logs a warning.
std::string selectFolder(const std::string& title, const std::string& location) {
    return file_dialogs::select_blocking(file_dialogs::SELECT_FOLDER, title, location);
}

std::string selectInput(const std::string& title, const std::string& location) {
    return file_dialogs::select_blocking(file_dialogs::SELECT_INPUT, title, location);
}

}  // namespace ostrel
