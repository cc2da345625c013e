// The picture of a render (cairo, PNG, 1200 x 600): the input's and the
// output's level over time, the gate's gain and the compressor's gain
// reduction from the plug-in's meter values, the long-term spectra before
// and after, and the report's numbers.
#include "host/render.h"

#include "host/audio_format.h"
#include "host/errors.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

namespace vehost {

namespace {

constexpr int kWidth = 1200, kHeight = 600;

// Maps values to positions on the picture. On a logarithmic axis equal ratios take equal widths:
// with x 850, w 320 and a range of 50 to 20000, the value 1000 is 20 times the start and 1/20 of
// the end, so it lands in the middle, at 1010.
struct Plot {
    double x, y, w, h;     // on the picture
    double x0, x1, y0, y1; // the values at the edges
    bool logX = false;
    // Does not clamp, so callers keep v within the range. With logX, v, x0 and x1 must all be
    // above zero.
    double px(double v) const {
        const double t = logX ? (std::log10(v) - std::log10(x0)) / (std::log10(x1) - std::log10(x0))
                              : (v - x0) / (x1 - x0);
        return x + w * t;
    }
    // cairo's y grows downwards, hence the 1.0 minus. Values outside the range stick to the edge:
    // with y 60, h 230 and a range of -72 to 0, -36 gives 175 and -90 gives 290, the bottom line.
    double py(double v) const { return y + h * (1.0 - (std::clamp(v, y0, y1) - y0) / (y1 - y0)); }
};

// Draws in the current colour and font face, with y as the baseline. With `right` set, x is where
// the text ends, which lines up the numbers left of an axis.
void text(cairo_t* cr, double x, double y, const std::string& s, double size = 12.0, bool right = false) {
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, right ? x - e.x_advance : x, y);
    cairo_show_text(cr, s.c_str());
}

// The frame, the grid and the labels of a plot.
void axes(cairo_t* cr, const Plot& p, const std::string& title, const std::vector<double>& xs,
          const std::function<std::string(double)>& xLabel, double yStep, const std::string& yUnit) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, p.x, p.y, p.w, p.h);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    for (const double v : xs) {
        // The half pixel centres a line of width 1 on a pixel column; on a whole coordinate it
        // would blur over two.
        cairo_move_to(cr, std::round(p.px(v)) + 0.5, p.y);
        cairo_line_to(cr, std::round(p.px(v)) + 0.5, p.y + p.h);
    }
    // Starts at the first multiple of yStep inside the range: from -90 in steps of 20 that is -80.
    // The 1e-9 keeps the top line when the additions round slightly past y1.
    for (double v = std::ceil(p.y0 / yStep) * yStep; v <= p.y1 + 1e-9; v += yStep) {
        cairo_move_to(cr, p.x, std::round(p.py(v)) + 0.5);
        cairo_line_to(cr, p.x + p.w, std::round(p.py(v)) + 0.5);
    }
    // Strokes all grid lines as one path and clears it, so the frame below can take its own
    // colour.
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, p.x + 0.5, p.y + 0.5, p.w, p.h);
    cairo_stroke(cr);
    for (const double v : xs)
        text(cr, p.px(v) - 8, p.y + p.h + 15, xLabel(v), 11);
    for (double v = std::ceil(p.y0 / yStep) * yStep; v <= p.y1 + 1e-9; v += yStep)
        text(cr, p.x - 6, p.py(v) + 4, std::to_string(int(std::lround(v))), 11, true);
    text(cr, p.x, p.y - 8, title + " (" + yUnit + ")", 13);
}

// A curve of values at equal steps of `step` from `start`.
void curve(cairo_t* cr, const Plot& p, const std::vector<float>& v, double start, double step, double r,
           double g, double b, double width = 1.5) {
    if (v.empty())
        return;
    cairo_set_source_rgb(cr, r, g, b);
    cairo_set_line_width(cr, width);
    bool first = true;
    for (size_t i = 0; i < v.size(); ++i) {
        const double x = start + step * double(i);
        // Leaves out points beyond the edges, which px() would place outside the frame. On the
        // logarithmic axis this also drops the bin at 0 Hz, which has no logarithm.
        if (x < p.x0 || x > p.x1)
            continue;
        const double px = p.px(x), py = p.py(double(v[i]));
        // The path starts at the first point inside the range, which need not be index 0.
        if (first)
            cairo_move_to(cr, px, py);
        else
            cairo_line_to(cr, px, py);
        first = false;
    }
    cairo_stroke(cr);
}

void legend(cairo_t* cr, double x, double y, const char* name, double r, double g, double b) {
    cairo_set_source_rgb(cr, r, g, b);
    cairo_rectangle(cr, x, y - 9, 18, 4);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(cr, x + 24, y - 3, name, 11);
}

// Takes the first step that cuts the length into at most ten intervals. For 42 s, 2 gives 21 and
// is passed over, 5 gives 8.4 and is taken: ticks at 0, 5 and so on up to 40.
std::vector<double> timeTicks(double seconds) {
    const double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600};
    double step = steps[0];
    for (const double s : steps)
        if (seconds / s <= 10) {
            step = s;
            break;
        }
    std::vector<double> ticks;
    for (double t = 0; t <= seconds + 1e-9; t += step)
        ticks.push_back(t);
    return ticks;
}

// Whole minutes read as "2:00", other whole seconds as "90s" and fractions as "0.5s"; zero fails
// the first test and reads "0s".
std::string timeLabel(double t) {
    char s[32];
    if (t >= 60 && std::fmod(t, 60) == 0)
        std::snprintf(s, sizeof s, "%d:00", int(t / 60));
    else if (t == std::floor(t))
        std::snprintf(s, sizeof s, "%ds", int(t));
    else
        std::snprintf(s, sizeof s, "%.1fs", t);
    return s;
}

} // namespace

void drawRenderPicture(const std::string& path, const RenderResult& r) {
    // cairo and fontconfig keep their font caches for the life of the
    // program; they are released at its end (once every render's thread
    // has finished), so that a leak checker sees none.
    static std::once_flag release;
    // Renders may draw on several threads; the flag registers the exit handler a single time.
    std::call_once(release, [] {
        std::atexit([] {
            // cairo goes first, because its font caches hold fontconfig objects that FcFini()
            // expects to be released.
            cairo_debug_reset_static_data();
            FcFini();
        });
    });
    const RenderTrace& t = r.trace;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.94);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, 20, 24, r.input + "  ->  " + (r.output == "-" ? "standard output" : r.output), 14);

    // The longer trace sets the time axis, so neither curve is cut. The small minimum keeps the
    // axis from having zero length, and px() from dividing by zero, when both traces are empty.
    const double seconds =
        std::max({1e-3, double(t.inputDb.size()), double(t.outputDb.size())}) * RenderTrace::kWindow;
    // Each value covers a whole window and is drawn at its middle: the first at 0.025 s, the next
    // at 0.075 s.
    const double mid = RenderTrace::kWindow / 2;
    const std::vector<double> ticks = timeTicks(seconds);

    // Levels over time.
    const Plot levels{70, 60, 700, 230, 0, seconds, -72, 0};
    axes(cr, levels, "level", ticks, timeLabel, 12, "dBFS RMS");
    curve(cr, levels, t.inputDb, mid, RenderTrace::kWindow, 0.35, 0.55, 0.85);
    curve(cr, levels, t.outputDb, mid, RenderTrace::kWindow, 0.90, 0.45, 0.10);
    legend(cr, 560, 50, "input", 0.35, 0.55, 0.85);
    legend(cr, 650, 50, "output", 0.90, 0.45, 0.10);

    // The gate and the compressor.
    const Plot dynamics{70, 350, 700, 200, 0, seconds, -40, 0};
    axes(cr, dynamics, "gate gain and compressor gain reduction", ticks, timeLabel, 10, "dB");
    curve(cr, dynamics, t.gateDb, mid, RenderTrace::kWindow, 0.20, 0.60, 0.25);
    curve(cr, dynamics, t.compressorDb, mid, RenderTrace::kWindow, 0.80, 0.15, 0.20);
    legend(cr, 560, 340, "gate", 0.20, 0.60, 0.25);
    legend(cr, 650, 340, "compressor", 0.80, 0.15, 0.20);

    // The long-term spectra.
    float top = -200.0f;
    // Finds the highest level in either spectrum, so both share one scale. Bin 0 is passed over,
    // since a constant offset is not drawn and should not set the range.
    for (const std::vector<float>* s : {&t.inputSpectrum, &t.outputSpectrum})
        for (size_t k = 1; k < s->size(); ++k)
            top = std::max(top, (*s)[k]);
    // Rounded up to a multiple of 10, with 80 dB shown below it: a peak of -23.4 gives a range of
    // -100 to -20.
    const double high = std::ceil(double(top) / 10.0) * 10.0;
    const int rate = std::max(t.rate, 1);
    const Plot spectrum{850, 60, 320, 230, 50, std::min(20000.0, rate / 2.0), high - 80, high, true};
    axes(
        cr, spectrum, "long-term spectrum", {100, 1000, 10000},
        [](double f) { return f >= 1000 ? std::to_string(int(f / 1000)) + "k" : std::to_string(int(f)); }, 20,
        "dB");
    // The width of one bin in Hz: at 48000 Hz, 48000 / 4096 is about 11.7.
    const double bin = double(rate) / RenderTrace::kSpectrumSize;
    curve(cr, spectrum, t.inputSpectrum, 0, bin, 0.35, 0.55, 0.85, 1.2);
    // The output may have another rate, so its bins get their own width. With 48000 in and 96000
    // out, bin 100 lies near 1172 Hz in one and 2344 Hz in the other.
    curve(cr, spectrum, t.outputSpectrum, 0, double(std::max(t.outRate, 1)) / RenderTrace::kSpectrumSize,
          0.90, 0.45, 0.10, 1.2);

    // The numbers, in columns.
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    double y = 345;
    // Captures y by reference, so each call moves the next row down by 19: 345, 364, 383. Optional
    // rows therefore leave no gap when absent.
    const auto line = [&](const std::string& s) {
        text(cr, 850, y, s, 11.5);
        y += 19;
    };
    line("                 input      output");
    char row[128];
    // The fixed field widths line up under the heading only in the monospace face chosen above.
    std::snprintf(row, sizeof row, "peak dBFS      %7s    %7s", decibelText(r.in.peakDb).c_str(),
                  decibelText(r.out.peakDb).c_str());
    line(row);
    std::snprintf(row, sizeof row, "true peak dBTP %7s    %7s", decibelText(r.in.truePeakDb).c_str(),
                  decibelText(r.out.truePeakDb).c_str());
    line(row);
    std::snprintf(row, sizeof row, "loudness LUFS  %7s    %7s", decibelText(r.in.loudness).c_str(),
                  decibelText(r.out.loudness).c_str());
    line(row);
    line("clipped samples " + std::to_string(r.out.clipped));
    if (r.inputAdjusted)
        line("input gain " + decibelText(r.inputGainDb) + " dB");
    if (r.normalized)
        line("normalize gain " + decibelText(r.gainDb) + " dB, limiter up to " + decibelText(r.limitedDb) +
             " dB");
    // The check on voicedBlocks avoids a division by zero when no voice was found; 30 closed
    // blocks of 120 voiced ones print as 25%.
    if (r.gateWatched && r.voicedBlocks > 0) {
        std::snprintf(row, sizeof row, "gate closed on %.0f%% of the voice",
                      100.0 * double(r.closedBlocks) / double(r.voicedBlocks));
        line(row);
    }
    line(describeFormat(r.format) + ", " + std::to_string(r.rate) + " Hz");

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // The status is kept while the surface is released, so the surface is freed even if
    // runtimeError() does not return.
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        runtimeError("cannot write the picture " + path + ": " + cairo_status_to_string(status));
}

} // namespace vehost
