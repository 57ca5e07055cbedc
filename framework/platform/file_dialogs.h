// Native file dialogs through SDL: choose a folder, one or several files to open, or a file to save under.
//
// The asynchronous forms return at once; the answer arrives on SDL's thread and is handed to the main thread,
// where the frame loop's call of `file_dialogs::drain` runs the sketch's callback. At most one dialog is open.
#pragma once

#include <SDL3/SDL_dialog.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace ostrel {

struct FileFilter {
    std::string name;     // shown by the dialog
    std::string pattern;  // SDL's pattern syntax, for example "wav;mp3"
};

void selectFolder(const std::string& title, void (*callback)(const std::string&), const std::string& location = "");
void selectInput(const std::string& title, void (*callback)(const std::string&),
                 const std::vector<FileFilter>& filters = {}, const std::string& location = "");
void selectInputs(const std::string& title, void (*callback)(const std::vector<std::string>&),
                  const std::vector<FileFilter>& filters = {}, const std::string& location = "");
void selectOutput(const std::string& title, void (*callback)(const std::string&),
                  const std::vector<FileFilter>& filters = {}, const std::string& location = "");

// While a callback of the asynchronous forms runs: why no path came when the dialog failed (no dialog could be
// shown, or another one was open), else empty (a path was chosen, or the dialog was cancelled).
const std::string& fileDialogError();

// Blocking forms: wait for the answer and return it (empty when cancelled or failed). Main thread only: they
// pump SDL's events while they wait, which SDL allows only there, and the frame loop stands still meanwhile.
std::string selectFolder(const std::string& title, const std::string& location = "");
std::string selectInput(const std::string& title, const std::string& location = "");

namespace file_dialogs {

enum Kind : int { SELECT_FOLDER = 0, SELECT_INPUT = 1, SELECT_INPUTS = 2, SELECT_OUTPUT = 3 };

// One dialog from its start to the delivery of its answer.
struct Request {
    Kind kind = SELECT_FOLDER;
    std::string title;
    std::string location;
    void (*callback)(const std::string&) = nullptr;
    void (*callback_multi)(const std::vector<std::string>&) = nullptr;
    std::vector<FileFilter> filters;
    std::vector<SDL_DialogFileFilter> sdl_filters;  // point into `filters`
    bool releases_flag = false;
    bool blocking = false;
    std::atomic<bool> done{false};
    std::vector<std::string> paths;
    std::string error_text;
};

Request* create(Kind kind, const std::string& title, const std::vector<FileFilter>& filters,
                const std::string& location);
bool try_acquire();
void release();
bool is_open();
// Hands the answer of a shown request over; called on SDL's thread.
void deliver(Request* request, std::vector<std::string> paths, const std::string& error_text);
// Runs the callbacks of all answered requests. Main thread only.
void drain();
size_t pending();
// At shutdown: frees answered requests without running their callbacks, and the ones still waiting for SDL;
// an answer that arrives later is dropped.
void shutdown();

// The folder or file a dialog starts at.
std::string normalize_location(const std::string& location);

}  // namespace file_dialogs
}  // namespace ostrel
