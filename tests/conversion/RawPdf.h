// A tiny PDF writer for the same-page proof's fixtures: objects written as
// given, a classic cross-reference table that may mark some of them free,
// or a cross-reference stream with objects packed into an object stream.
// Enough to write the damaged and tricky files real tools sometimes make.
#pragma once

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rawpdf {

inline std::string Stream(const std::string& dict, const std::string& content)
{
    return "<< " + dict + " /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream";
}

inline std::string Offset10(size_t offset)
{
    std::string number = std::to_string(offset);
    return std::string(10 - std::min<size_t>(10, number.size()), '0') + number;
}

struct Object {
    int number = 0;
    std::string body;  // between "N 0 obj" and "endobj"
};

// A file with a classic table. Every object is written in order; the table
// points each number at its first occurrence, except numbers in `freed`,
// which it marks free (their text stays in the file).
inline std::string Classic(const std::vector<Object>& objects, const std::string& trailerExtra = {},
                           const std::set<int>& freed = {})
{
    std::string pdf = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    std::map<int, size_t> offsets;
    int size = 1;
    for (const Object& object : objects) {
        offsets.try_emplace(object.number, pdf.size());
        size = std::max(size, object.number + 1);
        pdf += std::to_string(object.number) + " 0 obj\n" + object.body + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (int n = 1; n < size; ++n) {
        const auto it = offsets.find(n);
        if (it == offsets.end() || freed.count(n))
            pdf += "0000000000 00001 f \n";
        else
            pdf += Offset10(it->second) + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R " + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A file with a cross-reference stream: `plain` objects are written as
// they are, `packed` ones inside one object stream (a number may repeat
// there; `index` then picks which of them the table names, by position).
inline std::string Packed(const std::vector<Object>& plain, const std::vector<Object>& packed,
                          const std::map<int, int>& index = {})
{
    std::string pdf = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    struct Entry {
        int type = 0;
        size_t field2 = 0;
        int field3 = 0;
    };
    std::map<int, Entry> entries;
    int size = 1;
    for (const Object& object : plain) {
        entries[object.number] = {1, pdf.size(), 0};
        size = std::max(size, object.number + 1);
        pdf += std::to_string(object.number) + " 0 obj\n" + object.body + "\nendobj\n";
    }
    int streamNumber = size;
    for (const Object& object : packed)
        streamNumber = std::max(streamNumber, object.number + 1);
    std::string header, bodies;
    for (size_t i = 0; i < packed.size(); ++i) {
        header += std::to_string(packed[i].number) + " " + std::to_string(bodies.size()) + " ";
        bodies += packed[i].body + "\n";
        const auto chosen = index.find(packed[i].number);
        if (chosen == index.end() ? !entries.count(packed[i].number) : chosen->second == int(i))
            entries[packed[i].number] = {2, size_t(streamNumber), int(i)};
    }
    if (!packed.empty()) {
        entries[streamNumber] = {1, pdf.size(), 0};
        pdf += std::to_string(streamNumber) + " 0 obj\n" +
               Stream("/Type /ObjStm /N " + std::to_string(packed.size()) + " /First " +
                          std::to_string(header.size()),
                      header + bodies) +
               "\nendobj\n";
    }
    const int xrefNumber = std::max(size, streamNumber + 1);
    entries[xrefNumber] = {1, pdf.size(), 0};
    std::string table;
    for (int n = 0; n <= xrefNumber; ++n) {
        const Entry entry = entries.count(n) ? entries[n] : Entry{0, 0, n == 0 ? 65535 : 0};
        table += char(entry.type);
        for (int shift = 24; shift >= 0; shift -= 8)
            table += char((entry.field2 >> shift) & 0xff);
        table += char((entry.field3 >> 8) & 0xff);
        table += char(entry.field3 & 0xff);
    }
    const size_t xref = pdf.size();
    pdf += std::to_string(xrefNumber) + " 0 obj\n" +
           Stream("/Type /XRef /Size " + std::to_string(xrefNumber + 1) + " /W [1 4 2] /Root 1 0 R",
                  table) +
           "\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A hybrid file: a classic table (which marks `freedInTable` free) whose
// trailer names, with /XRefStm, a cross-reference stream that places the
// `packed` objects in an object stream, as writers do for files that older
// readers must still open.
inline std::string Hybrid(const std::vector<Object>& plain, const std::vector<Object>& packed,
                          const std::set<int>& freedInTable)
{
    std::string pdf = "%PDF-1.5\n%\xe2\xe3\xcf\xd3\n";
    std::map<int, size_t> offsets;
    int size = 1;
    for (const Object& object : plain) {
        offsets[object.number] = pdf.size();
        size = std::max(size, object.number + 1);
        pdf += std::to_string(object.number) + " 0 obj\n" + object.body + "\nendobj\n";
    }
    for (const Object& object : packed)
        size = std::max(size, object.number + 1);
    const int streamNumber = size, xrefNumber = size + 1;
    std::string header, bodies;
    for (const Object& object : packed) {
        header += std::to_string(object.number) + " " + std::to_string(bodies.size()) + " ";
        bodies += object.body + "\n";
    }
    offsets[streamNumber] = pdf.size();
    pdf += std::to_string(streamNumber) + " 0 obj\n" +
           Stream("/Type /ObjStm /N " + std::to_string(packed.size()) + " /First " +
                      std::to_string(header.size()),
                  header + bodies) +
           "\nendobj\n";
    std::string table, index;
    for (size_t i = 0; i < packed.size(); ++i) {
        index += std::to_string(packed[i].number) + " 1 ";
        table += char(2);
        for (int shift = 24; shift >= 0; shift -= 8)
            table += char((streamNumber >> shift) & 0xff);
        table += char((i >> 8) & 0xff);
        table += char(i & 0xff);
    }
    const size_t xrefStream = pdf.size();
    pdf += std::to_string(xrefNumber) + " 0 obj\n" +
           Stream("/Type /XRef /Size " + std::to_string(xrefNumber + 1) + " /W [1 4 2] /Index [" +
                      index + "]",
                  table) +
           "\nendobj\n";
    offsets[xrefNumber] = xrefStream;
    const size_t xref = pdf.size();
    // Subsections list the objects written plainly (and those the table
    // frees on purpose); the packed ones are left to the stream.
    std::map<int, std::string> lines = {{0, "0000000000 65535 f \n"}};
    for (const auto& [number, offset] : offsets)
        lines[number] = Offset10(offset) + " 00000 n \n";
    for (int number : freedInTable)
        lines[number] = "0000000000 00001 f \n";
    pdf += "xref\n";
    for (auto it = lines.begin(); it != lines.end();) {
        auto end = it;
        int count = 0;
        while (end != lines.end() && end->first == it->first + count) {
            ++end;
            ++count;
        }
        pdf += std::to_string(it->first) + " " + std::to_string(count) + "\n";
        for (; it != end; ++it)
            pdf += it->second;
    }
    pdf += "trailer\n<< /Size " + std::to_string(xrefNumber + 1) + " /Root 1 0 R /XRefStm " +
           std::to_string(xrefStream) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// A two-page document with the parts the proof must get right: two
// optional content groups with equal dictionaries (one off), content in
// both, forms drawing forms, a bordered link in a layer, a rotated page
// sharing the first page's content.
inline std::string ProofSeed()
{
    const std::string form = Stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 60 60] /Resources << /XObject << /Fx 7 0 R >> >>",
        "1 0 0 1 6 0 cm 0 0 1 rg 0 0 8 8 re f /Fx Do");
    return Classic(
        {{1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /OFF "
             "[6 0 R] >> >> >>"},
         {2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 /MediaBox [0 0 60 60] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Resources << /Properties << /L 6 0 R /M 5 0 R >> "
             "/XObject << /Fx 7 0 R >> >> /Contents 4 0 R /Annots [8 0 R] >>"},
         {4, Stream("", "/OC /L BDC 1 0 0 rg 5 5 20 20 re f EMC /OC /M BDC 0 1 0 rg 30 30 20 20 "
                        "re f EMC /Fx Do")},
         {5, "<< /Type /OCG /Name (Layer) >>"},
         {6, "<< /Type /OCG /Name (Layer) >>"},
         {7, form},
         {8, "<< /Type /Annot /Subtype /Link /Rect [5 40 55 55] /Border [0 0 2] /C [1 0 0] /OC 5 "
             "0 R >>"},
         {9, "<< /Type /Page /Parent 2 0 R /Rotate 90 /Contents 4 0 R /Resources << /Properties "
             "<< /L 5 0 R /M 6 0 R >> /XObject << /Fx 7 0 R >> >> >>"}});
}

}  // namespace rawpdf
