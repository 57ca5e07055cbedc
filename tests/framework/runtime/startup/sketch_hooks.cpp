// The test sketch's `settings()` and `arguments()`: start-up installs the linked entry points, so tests steer
// these two through hooks; every other callback is replaced through its setter after start-up.
#include <functional>
#include <string>
#include <vector>

#include "tests/framework/runtime/startup/fake_records.h"

namespace fakes {

std::function<void()> on_settings;
std::function<void(const std::vector<std::string>&)> on_arguments;

int start(std::vector<std::string> args) {
    std::vector<std::string> storage{"sketch"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    return ostrel::ostrel_init(static_cast<int>(argv.size()), argv.data());
}

}  // namespace fakes

void settings() {
    if (fakes::on_settings) fakes::on_settings();
}

void arguments(const std::vector<std::string>& args) {
    if (fakes::on_arguments) fakes::on_arguments(args);
}
