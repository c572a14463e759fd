/*
 * Formats a result as seven tab-separated columns, replacing tabs and line breaks inside the text
 * columns so that they cannot shift the table, and appends the line to the shared file or prints
 * it.
 */
#include "report.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace bench {
namespace {

// Tabs and line breaks separate the columns and rows of the hand-over file.
std::string cell(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void report(const Row& row) {
    const std::string ratio = fixed(row.ratio, 2) + "x " + row.ratioOf;
    const std::string line = cell(row.benchmark) + '\t' + cell(row.ours) + '\t' +
                             cell(row.reference) + '\t' + cell(ratio) + '\t' + cell(row.target) +
                             '\t' + (row.met ? "yes" : "NO") + '\t' + cell(row.command) + '\n';
    const char* file = std::getenv("VEXTO_BENCH_ROWS");
    if (file && *file) {
        // Append mode keeps the rows already in the file; the temporary stream closes with this
        // statement, so the row is written out before report returns.
        std::ofstream(file, std::ios::app) << line;
    } else {
        std::cout << "row: " << line;
    }
}

}  // namespace bench
