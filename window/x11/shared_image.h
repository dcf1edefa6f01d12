#pragma once
// The window's image in a segment of memory shared with the X server, so that a picture
// reaches the server without being written through the connection. Seen only by the window
// shell and its tests.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <memory>

struct SharedImage {
    Display* display = nullptr;
    XShmSegmentInfo segment{}; // shmid and our own mapping of it
    XImage* image = nullptr;   // its pixel block is the segment
    bool attached = false;     // whether the server has the segment attached
    int completion_type = 0;   // the event type the server sends when a put has read the segment
    ~SharedImage();
};
using SharedImagePtr = std::unique_ptr<SharedImage>;

// An image of the given size in the visual whose words live in a fresh segment that the
// server has attached; the segment is marked for removal before the server is asked, so the
// system frees it once both sides have let go, whatever way the program ends. Nothing when the
// server is reached through a network socket (it may be another host's), offers no shared memory or
// refuses to attach the segment (another IPC namespace), or the segment cannot be made: the
// caller then puts images through the connection.
// The server only reads a segment that images are put from; one that a pixmap lies in it
// may also write.
enum class SegmentAccess { server_reads, server_writes };
SharedImagePtr create_shared_image(Display* display, Visual* visual, int depth, unsigned long width,
                                   unsigned long height,
                                   SegmentAccess access = SegmentAccess::server_reads);

// A pixmap of the image's size and depth whose words are the segment's (made with
// SegmentAccess::server_writes), so that what is written into the image is the pixmap's
// content; 0 when the server offers no such pixmaps or refuses this one. It must be freed
// before the image.
Pixmap create_shared_pixmap(SharedImage& shared, Drawable drawable);

// Whether `event` says that the server has finished reading this image's segment.
bool is_completion_of(const SharedImage& shared, const XEvent& event);
