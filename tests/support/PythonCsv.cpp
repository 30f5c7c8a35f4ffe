/*
 * Writes the table to a scratch file, gives it to the Python script as standard input through a
 * shell, and turns the JSON array of arrays that the script prints into rows of byte strings.
 */
#include "tests/support/PythonCsv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace nifcheck {

CsvRows pythonCsvRows(const std::string& table, const std::string& delimiter)
{
    std::string path = std::filesystem::temp_directory_path() / "nifcheck-csv-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) {
        ADD_FAILURE() << "cannot make a scratch file";
        return {};
    }
    ::close(fd);
    // The unnamed stream is closed at the end of this statement, so the whole table is on disk
    // before the shell opens the file.
    std::ofstream(path, std::ios::binary) << table;

    const std::string command =
        "'" NIFCHECK_PYTHON3 "' '" NIFCHECK_CSV_ROWS "' '" + delimiter + "' < '" + path + "'";
    std::string output;
    if (FILE* const python = ::popen(command.c_str(), "r")) {
        char chunk[65536];
        for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, python)) > 0;)
            output.append(chunk, count);
        // A non-zero exit fails the test but does not return; output that is not JSON then parses
        // to no rows.
        EXPECT_EQ(::pclose(python), 0) << command;
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    std::filesystem::remove(path);

    CsvRows rows;
    for (const QJsonValue row :
         QJsonDocument::fromJson(QByteArray::fromStdString(output)).array()) {
        std::vector<std::string>& cells = rows.emplace_back();
        // Latin-1 turns each character up to U+00FF back into one byte: U+00F1 becomes F1.
        for (const QJsonValue cell : row.toArray())
            cells.push_back(cell.toString().toLatin1().toStdString());
    }
    return rows;
}

} // namespace nifcheck
