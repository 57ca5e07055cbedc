// A temporary resource folder per test case, with WAV fixtures made by sox, and capture of the
// console and warning lines.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/project/project_open.h"
#include "app/shell/resource_paths.h"
#include "framework/console/console.h"
#include "tests/support/full_disk.h"

class MediaFixture : public ::testing::Test {
protected:
    std::filesystem::path root;
    std::vector<std::string> consoles;
    std::vector<std::string> warnings;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        for (char& c : name) c = c == '/' ? '_' : c;
        root = std::filesystem::temp_directory_path() / ("kelvane_media_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "resources");
        resource_path = (root / "resources").string();
        project_path.clear();
        ostrel::set_console_output_function([this](const std::string& line) { consoles.push_back(line); });
        ostrel::set_warning_output_function([this](const std::string& line) { warnings.push_back(line); });
    }

    void TearDown() override {
        ostrel::set_console_output_function({});
        ostrel::set_warning_output_function({});
        resource_path.clear();
        project_path.clear();
        std::filesystem::remove_all(root);
    }

    // Whether one captured line contains text.
    static bool has(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    // A mono 16-bit sine WAV of `frames` frames at `rate`, made by sox.
    static void make_wav(const std::filesystem::path& path, int frames, int rate = 44100, int frequency = 440) {
        std::filesystem::create_directories(path.parent_path());
        const std::string command = "sox -q -r " + std::to_string(rate) + " -n -r " + std::to_string(rate) +
                                    " -c 1 -b 16 '" + path.string() + "' synth " + std::to_string(frames) + "s sine " +
                                    std::to_string(frequency);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // A mono 16-bit WAV of `frames` silent frames declaring `rate`, written by Python's wave module,
    // which writes whatever rate it is given.
    static void make_wav_declaring(const std::filesystem::path& path, int rate, int frames = 20) {
        std::filesystem::create_directories(path.parent_path());
        const std::string command =
            "/usr/bin/python3 -c \"import sys, wave; w = wave.open(sys.argv[1], 'wb'); "
            "w.setnchannels(1); w.setsampwidth(2); w.setframerate(" +
            std::to_string(rate) + "); w.writeframes(bytes(" + std::to_string(2 * frames) + ")); w.close()\" '" +
            path.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // A file with the given text (names only matter to the scan).
    static void make_file(const std::filesystem::path& path, const std::string& text = "x") {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
};
