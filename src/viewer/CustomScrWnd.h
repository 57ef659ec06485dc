// The image panes of the viewer and of the recompare dialog. They only
// draw: the arithmetic of the overview, the region and the placements lives
// in ZoomRegion.h. None of them ever scrolls; the region of the overview
// pane takes the place of scrolling and keeps the three detail panes in step.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <wx/geometry.h>
#include <wx/image.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

#include "engine/ChangedRegions.h"
#include "engine/PageMasks.h"
#include "engine/RgbImage.h"
#include "viewer/ZoomRegion.h"

class CustomScrWnd_2;
class CustomScrWnd_3;
class ViewerDialog;

inline constexpr int kZoomInId = 2100;
inline constexpr int kZoomOutId = 2101;
inline constexpr int kZoomTimerId = 5999;

// The masks of the page on show, in pixels of its images; every pane draws
// them hatched, the selected one bolder.
struct ShownMasks {
    std::vector<MaskArea> areas;
    int selected = -1;  // an index into areas, or -1
};

// The overview pane: the whole difference image with the region on it.
class CustomScrWnd_1 : public wxScrolledWindow {
public:
    CustomScrWnd_1(wxWindow* parent, wxWindowID id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxHSCROLL | wxVSCROLL);
    ~CustomScrWnd_1() override;

    void SetViewer(ViewerDialog* viewerDialog);
    void SetDetailPanes(CustomScrWnd_3* left, CustomScrWnd_3* right, CustomScrWnd_2* diff);
    // Any key flips the left page pane while it is held; repeats do nothing.
    void KeyPressed();
    void KeyReleased();

    const ZoomState& Zoom() const { return zoom; }
    bool KeyHeld() const { return keyHeld; }
    bool TimerRunning() const { return zoomTimer->IsRunning(); }
    // Zoom steps as the menu, the wheel and the timer make them.
    void StepZoom(double rootDelta);

    // The changed regions of the page on show, outlined on the overview;
    // `current` (an index into them, or -1) is drawn bolder.
    void SetChanges(std::vector<ChangedRegion> regions, int current);
    const std::vector<ChangedRegion>& Changes() const { return changes; }
    int CurrentChange() const { return currentChange; }
    // Moves the region's centre to the middle of `change` (in pixels of the
    // difference image), now or as soon as the pane has a size.
    void CentreOnChange(const ChangedRegion& change);

    // The masks of the page on show, which the detail panes draw too.
    void SetMasks(ShownMasks shown);
    const ShownMasks& Masks() const { return masks; }
    // In the masks mode a drag with the left button draws a mask and a
    // click selects one (the viewer is told); otherwise both move the
    // region.
    void SetMaskMode(bool on);
    bool MaskMode() const { return maskMode; }
    // Where the overview picture was last painted, and of what.
    const Placement& Picture() const { return picture; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    // The left button in the masks mode.
    void MaskMouse(const wxMouseEvent& event);

    // Lays out the overview for the current client size and hands the
    // region to the detail panes. False when there is nothing to show.
    bool UpdateRegion(OverviewLayout& layout);
    // Hands the new region on and repaints the whole viewer.
    void RepaintViewer();

    CustomScrWnd_3* leftPagePane = nullptr;
    CustomScrWnd_3* rightPagePane = nullptr;
    CustomScrWnd_2* diffDetailPane = nullptr;
    std::unique_ptr<wxTimer> zoomTimer;
    wxWindow* viewer;                      // repainted after zoom or region changes
    ViewerDialog* viewerDialog = nullptr;  // asked for the next page
    bool keyHeld = false;
    ZoomState zoom;
    std::vector<ChangedRegion> changes;
    int currentChange = -1;
    // An image point to centre on at the next layout.
    std::optional<wxPoint2DDouble> pendingCentre;
    // The middle of the change the region was last put on, until the user
    // moves the region.
    std::optional<wxPoint2DDouble> changeCentre;
    ShownMasks masks;
    bool maskMode = false;
    // The overview picture as last painted, for pointing at image pixels.
    Placement picture;
    // A mask being drawn: the image pixel and pane position it started at,
    // and the pixel the pointer is on.
    std::optional<wxPoint> dragFrom;
    wxPoint dragFromPane;
    wxPoint dragTo;

    wxDECLARE_EVENT_TABLE();
};

// A pane that only paints its picture: it repaints itself whole when it is
// resized, activated or focused, and the toolkit never erases it first.
class ImagePane : public wxScrolledWindow {
public:
    ImagePane(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);

private:
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnSetFocus(wxFocusEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// A detail pane: one region of an image, scaled to the pane.
class RegionPane : public ImagePane {
public:
    using ImagePane::ImagePane;

    void SetRegion(int x0, int y0, int x1, int y1);
    const ImageRegion& Region() const { return region; }
    // The masks to draw over the region (the overview's); null: none.
    void ShowMasks(const ShownMasks* shown) { masks = shown; }

protected:
    // Paints the region of `image` (nothing: a cleared pane).
    void PaintRegion(const RgbImage& image);

    bool alignBottomRight = false;

private:
    ImageRegion region;
    const ShownMasks* masks = nullptr;
};

// The difference detail pane: the region of the difference image.
class CustomScrWnd_2 : public RegionPane {
public:
    CustomScrWnd_2(wxWindow* parent, wxWindowID id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxHSCROLL | wxVSCROLL);

private:
    void OnPaint(wxPaintEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// A page pane: the region of the first or the second page image.
class CustomScrWnd_3 : public RegionPane {
public:
    CustomScrWnd_3(wxWindow* parent, wxWindowID id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxHSCROLL | wxVSCROLL);

    // Shows the other document's page.
    void ToggleImage();
    // Makes this the left pane: the first page, against the bottom-right
    // corner, so that the two page panes meet in the middle.
    void MakeLeftPane();
    bool ShowsFirst() const { return showFirst; }

private:
    void OnPaint(wxPaintEvent& event);

    bool showFirst = false;

    wxDECLARE_EVENT_TABLE();
};

// The preview pane of the recompare dialog: one whole image of its own.
class CustomScrWnd_4 : public ImagePane {
public:
    CustomScrWnd_4(wxWindow* parent, wxWindowID id = wxID_ANY,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxHSCROLL | wxVSCROLL);

    // Filled by the recompare dialog, which then repaints the pane.
    RgbImage image;

private:
    void OnPaint(wxPaintEvent& event);

    wxDECLARE_EVENT_TABLE();
};
