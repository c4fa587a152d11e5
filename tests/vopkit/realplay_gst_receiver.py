#!/usr/bin/env python3
"""A GStreamer receiving pipeline on loopback, the caller's side of a live play.

usage: realplay_gst_receiver.py jpeg|h264

Binds two UDP ports on 127.0.0.1 and prints "ports VIDEO AUDIO". RTP arriving on the video port
is depayloaded and decoded (JPEG, or H.264 with "h264"); one line "frame" is printed per decoded
picture. Each datagram on the audio port prints "audio". Runs until its standard input closes.
When GStreamer or an element it needs cannot be loaded it prints "unavailable: REASON" and exits
77.
"""
import socket
import sys


def unavailable(reason: str) -> None:
    print("unavailable: " + reason, flush=True)
    sys.exit(77)


try:
    import gi

    gi.require_version("Gst", "1.0")
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib, Gst
except (ImportError, ValueError) as error:
    unavailable("GStreamer cannot be loaded (%s); install python3-gi and gir1.2-gstreamer-1.0"
                % error)

Gst.init(None)
codec = sys.argv[1] if len(sys.argv) > 1 else "jpeg"
if codec == "h264":
    video_caps = "application/x-rtp,media=video,clock-rate=90000,encoding-name=H264,payload=96"
    decode = ["rtph264depay", "h264parse", "openh264dec"]
else:
    video_caps = "application/x-rtp,media=video,clock-rate=90000,encoding-name=JPEG,payload=26"
    decode = ["rtpjpegdepay", "jpegdec"]
for element in ["udpsrc", "fakesink"] + decode:
    if Gst.ElementFactory.find(element) is None:
        unavailable("the GStreamer element %s is missing" % element)


def bound_socket():
    """A UDP socket on 127.0.0.1 and an ephemeral port, as udpsrc takes it."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    return sock, Gio.Socket.new_from_fd(sock.fileno())


def counting_sink(word: str):
    sink = Gst.ElementFactory.make("fakesink")
    sink.set_property("signal-handoffs", True)
    sink.set_property("sync", False)
    # Each branch counts on its own: a port that gets nothing must not hold the other back.
    sink.set_property("async", False)
    sink.connect("handoff", lambda *_a: print(word, flush=True))
    return sink


pipeline = Gst.Pipeline.new("receiver")
sockets = []


def chain(caps: str, names, word: str) -> int:
    sock, gsock = bound_socket()
    sockets.append(sock)
    src = Gst.ElementFactory.make("udpsrc")
    src.set_property("socket", gsock)
    src.set_property("close-socket", False)
    src.set_property("caps", Gst.Caps.from_string(caps))
    elements = [src] + [Gst.ElementFactory.make(n) for n in names] + [counting_sink(word)]
    for element in elements:
        pipeline.add(element)
    for a, b in zip(elements, elements[1:]):
        a.link(b)
    return sock.getsockname()[1]


video_port = chain(video_caps, decode, "frame")
audio_port = chain("application/x-rtp,media=audio,clock-rate=8000,encoding-name=PCMU,payload=0",
                   [], "audio")
if pipeline.set_state(Gst.State.PLAYING) == Gst.StateChangeReturn.FAILURE:
    unavailable("the receiving pipeline cannot play")
print("ports %d %d" % (video_port, audio_port), flush=True)

loop = GLib.MainLoop()


def stdin_closed(*_args) -> bool:
    loop.quit()
    return False


def bus_message(_bus, message) -> None:
    if message.type == Gst.MessageType.ERROR:
        error, _debug = message.parse_error()
        print("error: %s: %s" % (message.src.get_name(), error.message), flush=True)


bus = pipeline.get_bus()
bus.add_signal_watch()
bus.connect("message", bus_message)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, stdin_closed)
loop.run()
pipeline.set_state(Gst.State.NULL)
