/*
 * Repaints live windows, lets the event loop settle and copies the resulting pixels into images.
 * Both captures follow the same order: refresh, update, pump, then blit into a bitmap. One reads a
 * single window's client area, while the other reads the screen once and cuts each window's
 * rectangle out of that picture.
 */
#include "WindowCapture.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/utils.h>
#include <wx/window.h>

void PumpEvents(int milliseconds)
{
    const wxLongLong end = wxGetLocalTimeMillis() + milliseconds;
    // The test comes last, so even 0 milliseconds gives one pass.
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

wxImage CaptureClientArea(wxWindow* window, int settleMs)
{
    window->Refresh();
    window->Update();
    PumpEvents(settleMs);
    const wxSize size = window->GetClientSize();
    if (size.x <= 0 || size.y <= 0)
        return wxImage();
    wxBitmap bitmap(size);
    {
        // The inner scope ends the memory context, which releases the bitmap before it is
        // converted.
        wxClientDC source(window);
        wxMemoryDC target(bitmap);
        target.Blit(0, 0, size.x, size.y, &source, 0, 0);
    }
    return bitmap.ConvertToImage();
}

std::vector<wxImage> CaptureWholeWindows(const std::vector<wxWindow*>& windows, int settleMs)
{
    for (wxWindow* window : windows) {
        window->Refresh();
        window->Update();
    }
    PumpEvents(settleMs);
    const wxSize screenSize = wxGetDisplaySize();
    wxBitmap screen(screenSize);
    {
        wxScreenDC source;
        wxMemoryDC target(screen);
        target.Blit(0, 0, screenSize.x, screenSize.y, &source, 0, 0);
    }
    const wxImage image = screen.ConvertToImage();
    std::vector<wxImage> parts;
    for (wxWindow* window : windows)
        parts.push_back(image.GetSubImage(window->GetScreenRect()));
    return parts;
}
