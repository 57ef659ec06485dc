// A progress display for tests: records what a run shows and answers Cancel
// at a chosen step, as the real window would (once cancelled, every later
// call reports it).
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "settings/AppState.h"
#include "settings/Progress.h"

class ProgressRecorder final : public ProgressReporter {
public:
    void Begin(const wxString& t, int r) override
    {
        Note();
        title = t;
        range = r;
        ++begins;
        events.push_back("Begin " + t.utf8_string() + " " + std::to_string(r));
    }
    bool Update(int value, const wxString& message) override
    {
        Note();
        values.push_back(value);
        messages.push_back(message);
        events.push_back(std::to_string(value) + " " + message.utf8_string());
        if (value == cancelAtValue)
            cancelled = true;
        return !cancelled;
    }
    bool Pulse(const wxString&) override { return !cancelled; }
    bool KeepAlive() override
    {
        Note();
        ++keepAlives;
        if (cancelAfterKeepAlives >= 0 && keepAlives > cancelAfterKeepAlives)
            cancelled = true;
        return !cancelled;
    }
    void End() override
    {
        Note();
        ++ends;
        events.push_back("End");
    }

    wxString title;
    int range = -1, begins = 0, ends = 0;
    int cancelAtValue = -1;          // Update(value) with this value reports Cancel
    int cancelAfterKeepAlives = -1;  // KeepAlive reports Cancel after this many calls
    int keepAlives = 0;
    bool cancelled = false;
    bool wasCurrent = true;  // currentProgress pointed here at every call
    std::vector<int> values;
    std::vector<wxString> messages;
    std::vector<std::string> events;

private:
    void Note() { wasCurrent = wasCurrent && currentProgress == this; }
};
