#include "platform/png.h"

#include <cairo.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/canvas_internal.h"
#include "platform/failure.h"

void write_png(const Canvas& canvas, const std::string& path) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw Failure("cannot write " + path + ": " + std::strerror(errno));
    // mkstemp makes the file private; give it the mode any newly created file would get.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    errno = 0;
    const cairo_status_t status = cairo_surface_write_to_png(canvas.surface.get(), temp.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        // The system's reason for a failed write (a full disk, say) says more than cairo's.
        const int err = errno;
        std::remove(temp.c_str());
        throw Failure("cannot write " + path + ": " +
                      (status == CAIRO_STATUS_WRITE_ERROR && err != 0
                           ? std::strerror(err)
                           : cairo_status_to_string(status)));
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        std::remove(temp.c_str());
        throw Failure("cannot write " + path + ": " + std::strerror(err));
    }
}

CanvasPtr read_png(const std::string& path) {
    CairoSurfacePtr image(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        throw Failure("cannot read " + path + ": " +
                      cairo_status_to_string(cairo_surface_status(image.get())));
    CanvasPtr canvas = create_canvas(cairo_image_surface_get_width(image.get()),
                                     cairo_image_surface_get_height(image.get()));
    cairo_t* cr = canvas->cr.get();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return canvas;
}
