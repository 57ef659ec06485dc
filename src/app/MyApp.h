// The application object: single instance per user, the reader warning,
// the main window.
#pragma once

#include <memory>

#include <wx/app.h>
#include <wx/snglinst.h>

class MyApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;

private:
    std::unique_ptr<wxSingleInstanceChecker> checker;
};

wxDECLARE_APP(MyApp);

// What SIGTERM does (a logout, `kill`): closes open modal dialogs as their
// close box would, then the main window as "Exit" does, so that the
// geometry and the settings are written. Called from the event loop.
void CloseOnTerminate(int signal);
