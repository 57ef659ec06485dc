#pragma once

// Registers the toolkit's image codecs (PNG and TIFF among them; a codec
// already registered is kept once) and switches off TIFF warnings, so that
// warnings met while reading page images are neither shown nor logged.
// TIFF errors are still reported.
void RegisterImageCodecs();
