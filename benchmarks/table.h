// The benchmark tables. The main one: every benchmark program prints its
// figures as rows, tab-separated lines that begin with "row\t" (figure,
// value, baseline, ratio, target), and scripts/bench.sh gathers them into
// one table. A table of its own, with a column per program measured, is
// printed as lines "table\t<name>\t<cells>", its header first; bench.sh
// prints each such table apart. Anything else a program prints is detail.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Row {
    std::string figure;
    std::string value;
    std::string baseline;  // "-" when the figure has none
    std::string ratio;     // value / baseline, "-" when there is none
    std::string target;
};

inline void PrintRow(const Row& row)
{
    std::printf("row\t%s\t%s\t%s\t%s\t%s\n", row.figure.c_str(), row.value.c_str(), row.baseline.c_str(),
                row.ratio.c_str(), row.target.c_str());
    std::fflush(stdout);
}

// One line of the table `table`: its header when it is the first.
inline void PrintTableLine(const std::string& table, const std::vector<std::string>& cells)
{
    std::string line = "table\t" + table;
    for (const std::string& cell : cells)
        line += "\t" + (cell.empty() ? std::string("-") : cell);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

inline std::string Fixed(double value, int decimals, const char* unit = "")
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s", decimals, value, unit);
    return text;
}

// A duration given in nanoseconds, in the unit that reads best.
inline std::string Duration(double ns)
{
    if (ns < 1e3)
        return Fixed(ns, 1, " ns");
    if (ns < 1e6)
        return Fixed(ns / 1e3, 2, " us");
    return Fixed(ns / 1e6, 2, " ms");
}

inline std::string Ratio(double value, double baseline)
{
    return baseline > 0 ? Fixed(value / baseline, 2, "x") : "-";
}

}  // namespace bench
