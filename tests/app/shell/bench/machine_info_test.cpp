// The readers behind the report's machine fields, on fixture files.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/benchmark.h"
#include "tests/app/shell/bench/bench_test_support.h"

using bench_test::TempFolder;
using bench_test::write_file;

// The readers share one signature, so a single table covers them. A missing file, an empty one and
// one without the wanted key all give an empty string, and no reader reports an error.
TEST(MachineInfo, ReadersOnFixtureFiles) {
    TempFolder dir;
    struct Case {
        std::string (*reader)(const std::string&);
        const char* content;  // null: the file does not exist
        const char* expected;
    };
    // The cpuinfo rows need the whole key to match, since "model" comes before "model name", and
    // the first processor wins. In os-release values, backslash escapes are resolved inside double
    // quotes but kept as they are inside single quotes, and a commented line does not count.
    const Case cases[] = {
        {kelvane_read_first_line, "  ThinkPad X1 Carbon \nsecond line\n", "ThinkPad X1 Carbon"},
        {kelvane_read_first_line, "", ""},
        {kelvane_read_first_line, nullptr, ""},
        {kelvane_cpuinfo_model_name,
         "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 142\nmodel name\t: Intel(R) Core(TM) i7-8550U CPU @ "
         "1.80GHz\n\nprocessor\t: 1\nmodel name\t: second\n",
         "Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz"},
        {kelvane_cpuinfo_model_name, "processor\t: 0\nBogoMIPS\t: 48.00\nCPU part\t: 0xd08\n", ""},  // no model name
        {kelvane_cpuinfo_model_name, nullptr, ""},
        {kelvane_os_release_pretty_name, "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {kelvane_os_release_pretty_name, "PRETTY_NAME=Alpine\n", "Alpine"},
        {kelvane_os_release_pretty_name, "PRETTY_NAME='Single quoted \\ kept'\n", "Single quoted \\ kept"},
        {kelvane_os_release_pretty_name, "PRETTY_NAME=\"Say \\\"hi\\\" \\\\ \\$HOME\"\n", "Say \"hi\" \\ $HOME"},
        {kelvane_os_release_pretty_name, "# PRETTY_NAME=\"commented\"\nNAME=x\n", ""},
        {kelvane_os_release_pretty_name, nullptr, ""},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The number goes up for rows without content too, so their path never names a file that
        // an earlier row wrote.
        const std::string path = dir.file("fixture-" + std::to_string(i++));
        if (c.content) write_file(path, c.content);
        EXPECT_EQ(c.reader(path), c.expected) << (c.content ? c.content : "(missing)");
    }
}
