// Command-line driver for the Python oracle test (json_oracle.py).
//   json_oracle_tool build (<ops> <out>)...       builds each tree through the setters, saves it with indent 2
//   json_oracle_tool reformat <in> <out> ...      loads each object file and saves it with indent 2;
//                                                 an output is missing when its input did not load
// Ops, one per line: "o <slot>" / "a <slot>" open an object / array, "e" closes it, "s <slot> <hex>",
// "i <slot> <int>", "b <slot> <0|1>" store a value. A slot is "k" + the hex of a key inside an object,
// the index inside an array, "-" for the root.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/console.h"
#include "framework/json/json_files.h"

using ostrel::JSONArray;
using ostrel::JSONObject;

namespace {

std::string unhex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct Open {
    std::unique_ptr<JSONObject> object;
    std::unique_ptr<JSONArray> array;
    std::string slot;
};

// Stores a value into the container on top of the stack, by key or by index.
template <typename ObjectSet, typename ArraySet>
void store(Open& top, const std::string& slot, ObjectSet object_set, ArraySet array_set) {
    if (top.object) {
        object_set(*top.object, unhex(slot.substr(1)));
    } else {
        array_set(*top.array, std::stoi(slot));
    }
}

int build(const std::string& ops_file, const std::string& out) {
    std::ifstream in(ops_file);
    std::vector<Open> stack;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string op, slot, value;
        words >> op >> slot >> value;
        if (op == "o" || op == "a") {
            Open open;
            if (op == "o") open.object = std::make_unique<JSONObject>();
            if (op == "a") open.array = std::make_unique<JSONArray>();
            open.slot = slot;
            stack.push_back(std::move(open));
        } else if (op == "e") {
            Open done = std::move(stack.back());
            stack.pop_back();
            if (stack.empty()) {
                return done.object ? !ostrel::saveJSONObject(done.object.get(), out, 2)
                                   : !ostrel::saveJSONArray(done.array.get(), out, 2);
            }
            // Appending and setting at the end both add an element; use both.
            store(
                stack.back(), done.slot,
                [&](JSONObject& o, const std::string& k) {
                    done.object ? o.setJSONObject(k, done.object.get()) : o.setJSONArray(k, done.array.get());
                },
                [&](JSONArray& a, int i) {
                    if (i == a.size() && i % 2 == 0) {
                        done.object ? a.appendJSONObject(done.object.get()) : a.appendJSONArray(done.array.get());
                    } else {
                        done.object ? a.setJSONObject(i, done.object.get()) : a.setJSONArray(i, done.array.get());
                    }
                });
        } else if (op == "s") {
            store(
                stack.back(), slot, [&](JSONObject& o, const std::string& k) { o.setString(k, unhex(value)); },
                [&](JSONArray& a, int i) { i == a.size() ? a.append(unhex(value)) : a.setString(i, unhex(value)); });
        } else if (op == "i") {
            const int v = std::stoi(value);
            store(
                stack.back(), slot, [&](JSONObject& o, const std::string& k) { o.setInt(k, v); },
                [&](JSONArray& a, int i) { i == a.size() ? a.append(v) : a.setInt(i, v); });
        } else if (op == "b") {
            const bool v = value == "1";
            store(
                stack.back(), slot, [&](JSONObject& o, const std::string& k) { o.setBoolean(k, v); },
                [&](JSONArray& a, int i) { i == a.size() ? a.append(v) : a.setBoolean(i, v); });
        }
    }
    std::fprintf(stderr, "ops end without closing the root\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "build" && args.size() % 2 == 1) {
        int failed = 0;
        for (size_t i = 1; i + 1 < args.size(); i += 2) failed |= build(args[i], args[i + 1]);
        return failed;
    }
    if (!args.empty() && args[0] == "reformat" && args.size() % 2 == 1) {
        ostrel::set_warning_output_function([](const std::string&) {});  // hostile inputs fail by design
        for (size_t i = 1; i + 1 < args.size(); i += 2) {
            std::unique_ptr<JSONObject> object(ostrel::loadJSONObject(args[i]));
            if (object) ostrel::saveJSONObject(object.get(), args[i + 1], 2);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: json_oracle_tool build (<ops> <out>)... | reformat (<in> <out>)...\n");
    return 2;
}
