// Small PDFs written by hand, for what cairo cannot make: a /Rotate entry,
// a crop box smaller than the media box, an /Encrypt dictionary.
#pragma once

#include <string>
#include <vector>

// A PDF whose object n is objects[n - 1] (the text between "n 0 obj" and
// "endobj"); object 1 must be the catalog. `trailerExtra` is added to the
// trailer dictionary. The cross-reference table is exact.
inline std::string BuildPdf(const std::vector<std::string>& objects,
                            const std::string& trailerExtra = {})
{
    std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " +
           trailerExtra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

inline std::string Stream(const std::string& content)
{
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream";
}

// One page with the given page dictionary entries (box, rotation) and
// content stream.
inline std::string OnePagePdf(const std::string& pageEntries, const std::string& content)
{
    return BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R " + pageEntries + " /Contents 4 0 R >>", Stream(content)});
}

// A one-page document protected by the standard security handler with a
// user password. The password check values are not derived from any
// password that a reader would try (the empty one above all), so the file
// cannot be opened without knowing it, just like a document whose password
// the user does not have.
inline std::string UserPasswordPdf()
{
    const std::string check(32, '\x5a');
    std::string hex;
    for (unsigned char c : check) {
        const char* digits = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
         Stream("0 0 0 rg 10 10 50 50 re f"),
         "<< /Filter /Standard /V 1 /R 2 /Length 40 /O <" + hex + "> /U <" + hex + "> /P -4 >>"},
        "/Encrypt 5 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
        "<00112233445566778899AABBCCDDEEFF>]");
}
