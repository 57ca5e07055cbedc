// Tables and XML: CSV read/write throughput in memory and through files, next to Python's csv module on
// the same files, sorting a large table, and walking a parsed XML document through handles versus
// pugixml directly.
// Run from a release build: build/<folder>/bench/data_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "framework/data/table.h"
#include "framework/data/xml.h"

namespace {

// CSV text of about `megabytes` MB; with `quoted`, a third of the cells need quotes.
const std::string& csv_text(int megabytes, bool quoted) {
    static std::map<std::pair<int, bool>, std::string> cache;
    std::string& text = cache[{megabytes, quoted}];
    if (!text.empty()) return text;
    const size_t target = static_cast<size_t>(megabytes) << 20;
    text.reserve(target + 256);
    text += "id,name,value,ratio,city,note,flag,count\n";
    unsigned seed = 7;
    for (int row = 0; text.size() < target; ++row) {
        seed = seed * 1664525u + 1013904223u;
        text += std::to_string(row) + ",name" + std::to_string(seed % 1000) + "," + std::to_string(seed % 100000) +
                "," + std::to_string((seed % 1000) / 7.0) + ",";
        text += quoted ? "\"Leeds, UK\"" : "Leeds";
        text += quoted ? ",\"said \"\"hi\"\"\nthen left\"" : ",said hi then left";
        text += "," + std::to_string(seed & 1) + "," + std::to_string(seed % 97) + "\n";
    }
    return text;
}

std::string write_temp(const std::string& name, const std::string& text) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void csv_read(benchmark::State& state) {
    const std::string& text = csv_text(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        ostrel::Table table(text, "header");
        benchmark::DoNotOptimize(table.getRowCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void csv_write(benchmark::State& state) {
    const std::string& text = csv_text(static_cast<int>(state.range(0)), state.range(1) != 0);
    const ostrel::Table table(text, "header");
    for (auto _ : state) benchmark::DoNotOptimize(table.to_csv_string("header"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Tables written to a file and read back from it, as saveTable and loadTable do: the 100 MB rate against the 10 MB
// one shows what the size alone costs. The first calls of a process fault in the memory a table of that size needs
// (here each fault costs tens of microseconds); two untimed calls come first, so that the timed ones show what
// every further call costs.
void table_file_write(benchmark::State& state) {
    const std::string& text = csv_text(static_cast<int>(state.range(0)), state.range(1) != 0);
    const ostrel::Table table(text, "header");
    const std::string path = (std::filesystem::temp_directory_path() / "kelvane-bench-table.csv").string();
    for (int warm_up = 0; warm_up < 2; ++warm_up) table.save(path, "header");
    for (auto _ : state) benchmark::DoNotOptimize(table.save(path, "header"));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    std::filesystem::remove(path);
}

int loaded_rows(const std::string& path) {
    std::unique_ptr<ostrel::Table> table(ostrel::loadTable(path, "header"));
    return table->getRowCount();
}

void table_file_read(benchmark::State& state) {
    const std::string& text = csv_text(static_cast<int>(state.range(0)), state.range(1) != 0);
    const std::string path = write_temp("kelvane-bench-table.csv", text);
    for (int warm_up = 0; warm_up < 2; ++warm_up) loaded_rows(path);
    for (auto _ : state) benchmark::DoNotOptimize(loaded_rows(path));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    std::filesystem::remove(path);
}

// Python's csv module on the same text: the time it reports for reading all rows into a list (or
// writing them) only.
void python_csv(benchmark::State& state, bool write) {
    const std::string& text = csv_text(static_cast<int>(state.range(0)), state.range(1) != 0);
    const std::string path = write_temp("kelvane-bench.csv", text);
    const std::string script =
        write ? "import csv,sys,time,io\n"
                "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
                "t=time.perf_counter();b=io.StringIO();csv.writer(b,lineterminator='\\n').writerows(rows)\n"
                "print(time.perf_counter()-t)\n"
              : "import csv,sys,time\n"
                "f=open(sys.argv[1],newline='');t=time.perf_counter()\n"
                "rows=list(csv.reader(f))\n"
                "print(time.perf_counter()-t)\n";
    const std::string script_path = write_temp("kelvane-bench.py", script);
    for (auto _ : state) {
        FILE* pipe = popen(("/usr/bin/python3 " + script_path + " " + path).c_str(), "r");
        double seconds = 0;
        if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1) state.SkipWithError("python3 failed");
        if (pipe) pclose(pipe);
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void python_csv_read(benchmark::State& state) { python_csv(state, false); }
void python_csv_write(benchmark::State& state) { python_csv(state, true); }

void table_sort(benchmark::State& state) {
    ostrel::Table source;
    source.addColumn("key");
    source.addColumn("id");
    unsigned seed = 3;
    for (int i = 0; i < state.range(0); ++i) {
        seed = seed * 1664525u + 1013904223u;
        source.addRow(std::vector<std::string>{"k" + std::to_string(seed % 1000003), std::to_string(i)});
    }
    for (auto _ : state) {
        state.PauseTiming();
        ostrel::Table table = source;
        state.ResumeTiming();
        table.sort(0);
        benchmark::DoNotOptimize(table.getRowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

const std::string& xml_text() {
    static std::string text;
    if (!text.empty()) return text;
    text = "<svg width='800' height='600'>";
    for (int g = 0; g < 2000; ++g) {
        text += "<g id='g" + std::to_string(g) + "' fill='#ff0000'>";
        for (int s = 0; s < 25; ++s) {
            text += "<rect x='" + std::to_string(s) + "' y='" + std::to_string(g) + "' width='10.5' height='4'/>";
        }
        text += "<text x='1' y='2'>label " + std::to_string(g) + "</text></g>";
    }
    text += "</svg>";
    return text;
}

// What the SVG loader does: names, children, attributes as floats and text content.
double walk(const ostrel::XML& node) {
    double sum = node.getFloat("x", 0.0f) + node.getFloat("width", 0.0f) + node.getContent("").size();
    if (node.getName() == "g") sum += 1;
    for (const ostrel::XML& child : node.getChildren()) sum += walk(child);
    return sum;
}

double walk(pugi::xml_node node) {
    double sum = node.attribute("x").as_float(0.0f) + node.attribute("width").as_float(0.0f) +
                 std::string(node.text().get()).size();
    if (std::string(node.name()) == "g") sum += 1;
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element) sum += walk(child);
    }
    return sum;
}

void xml_walk_handles(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(walk(ostrel::XML::parse(xml_text())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml_text().size()));
}

void xml_walk_pugixml(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_string(xml_text().c_str(), pugi::parse_default);
        benchmark::DoNotOptimize(walk(document.first_child()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml_text().size()));
}

}  // namespace

// Arguments: megabytes, quoted (0/1).
BENCHMARK(csv_read)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(python_csv_read)
    ->ArgsProduct({{10, 100}, {0, 1}})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(csv_write)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(python_csv_write)
    ->ArgsProduct({{10, 100}, {0, 1}})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(table_file_write)
    ->ArgsProduct({{10, 100}, {0, 1}})
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(table_file_read)
    ->ArgsProduct({{10, 100}, {0, 1}})
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(table_sort)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(xml_walk_handles)->Unit(benchmark::kMillisecond);
BENCHMARK(xml_walk_pugixml)->Unit(benchmark::kMillisecond);
