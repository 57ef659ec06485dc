// The one text-file layer behind every project text file ("projects.txt",
// "project.txt", "PdfPaths.txt", "warnings.txt", "projectTMP.txt",
// "regions.txt", "reviewed.txt").
//
// Reading: byte-order-mark detection (UTF-8, UTF-16 and UTF-32 in either
// byte order), UTF-8 without a mark; CR LF, LF and CR all end a line.
// Writing: UTF-8 without a mark; lines that were read keep the ending they
// had, added lines end in CR LF; the whole file goes through a temporary
// file in the same folder that then replaces the old one, so a crash or a
// full disk never leaves a half-written file.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

// Decodes raw file bytes into lines and their ends ("\r\n", "\n", "\r", or
// "" for a last line without an end). False when the bytes are not valid
// text in the encoding their byte-order mark names (UTF-8 without a mark).
bool DecodeTextLines(const std::string& bytes, std::vector<wxString>& lines,
                     std::vector<wxString>& endings);

// Reads the raw bytes of the regular file at `path` without blocking on
// anything else in its place (a FIFO, a device). False when it is not a
// regular file, cannot be read, or holds more than `maxBytes` bytes.
bool ReadRegularFileBytes(const wxString& path, std::string& bytes, long long maxBytes);

// Calls `take` with every line of `bytes` decoded as UTF-8, its LF or CR LF
// taken off; a line that is not valid UTF-8 comes as an empty string. For
// the files read line by line, where a damaged line costs only itself.
void ForEachUtf8Line(const std::string& bytes, const std::function<void(const wxString&)>& take);
// The same with each line's bytes as they are, not decoded.
void ForEachLine(const std::string& bytes, const std::function<void(std::string_view)>& take);

class TextFile {
public:
    enum class Status {
        Ok,          // read (or created empty)
        Missing,     // no such file
        Unreadable,  // exists but cannot be read or decoded
    };

    // Reads the whole file at `path`. On Missing or Unreadable the object
    // holds no lines.
    Status Load(const wxString& path);
    // As Load, but a missing file is first created empty.
    Status LoadOrCreate(const wxString& path);

    const wxString& Path() const { return path; }
    size_t LineCount() const { return lines.size(); }
    // The text of line `i`, without its line end.
    const wxString& Line(size_t i) const { return lines[i]; }
    const std::vector<wxString>& Lines() const { return lines; }

    // Appends a line; it will end in CR LF.
    void AddLine(const wxString& text);
    // Drops every line.
    void Clear();

    // Writes the whole file back to Path(). Refuses (returns false, file
    // untouched) when the last Load found the file Unreadable, so earlier
    // lines are never replaced by the added ones alone.
    [[nodiscard]] bool Write();

    Status LastStatus() const { return status; }
    // The errno of the last Write that failed (ENOSPC: the disk is full); 0
    // when none failed.
    int LastWriteError() const { return lastError; }
    // The bytes Write() puts into the file.
    std::string Encode() const;

private:
    wxString path;
    Status status = Status::Missing;
    int lastError = 0;
    std::vector<wxString> lines;
    std::vector<wxString> endings;  // "\r\n", "\n", "\r" or "" per line
};
