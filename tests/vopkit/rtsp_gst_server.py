#!/usr/bin/env python3
"""GStreamer's own RTSP server on loopback, a peer for the RTSP stack's tests.

usage: rtsp_gst_server.py [none|basic|digest USER PASSWORD]

Serves on 127.0.0.1 and an ephemeral port: /live, a small JPEG test picture over RTP; /av, the
same picture and a PCMU test tone; /h264, the picture in H.264 where GStreamer has an H.264
encoder. With "basic" or "digest" every mount is served only to USER with PASSWORD in that
scheme. Prints "mounts" with the mounts it serves, then "port N" once it listens, and runs until
its standard input closes.
When GStreamer's RTSP server or the elements it needs cannot be loaded it prints
"unavailable: REASON" and exits 77.
"""
import sys


def unavailable(reason: str) -> None:
    print("unavailable: " + reason, flush=True)
    sys.exit(77)


try:
    import gi

    gi.require_version("Gst", "1.0")
    gi.require_version("GstRtspServer", "1.0")
    gi.require_version("GstRtsp", "1.0")
    from gi.repository import GLib, Gst, GstRtsp, GstRtspServer
except (ImportError, ValueError) as error:
    unavailable("GStreamer's RTSP server cannot be loaded (%s); install python3-gi, "
                "gir1.2-gst-rtsp-server-1.0, gstreamer1.0-plugins-base and "
                "gstreamer1.0-plugins-good" % error)

Gst.init(None)
for element in ("videotestsrc", "jpegenc", "rtpjpegpay", "audiotestsrc", "mulawenc", "rtppcmupay"):
    if Gst.ElementFactory.find(element) is None:
        unavailable("the GStreamer element %s is missing; install gstreamer1.0-plugins-base "
                    "and gstreamer1.0-plugins-good" % element)

server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service("0")
factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch("( videotestsrc is-live=true "
                   "! video/x-raw,format=I420,width=64,height=48,framerate=5/1 "
                   "! jpegenc ! rtpjpegpay name=pay0 pt=26 )")
factory.set_shared(True)
scheme = sys.argv[1] if len(sys.argv) > 1 else "none"
if scheme != "none":
    user, password = sys.argv[2], sys.argv[3]
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken.new()
    token.set_string("media.factory.role", "user")
    if scheme == "basic":
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(user, password), token)
    else:
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        auth.add_digest(user, password, token)
    server.set_auth(auth)
    permissions = GstRtspServer.RTSPPermissions.new()
    permissions.add_permission_for_role("user", "media.factory.access", True)
    permissions.add_permission_for_role("user", "media.factory.construct", True)
    factory.set_permissions(permissions)
server.get_mount_points().add_factory("/live", factory)

PICTURE = ("videotestsrc is-live=true "
           "! video/x-raw,format=I420,width=64,height=48,framerate=5/1 ")
extra = {"/av": "( " + PICTURE + "! jpegenc ! rtpjpegpay name=pay0 pt=26 "
                 "audiotestsrc is-live=true ! audio/x-raw,rate=8000,channels=1 "
                 "! mulawenc ! rtppcmupay name=pay1 pt=0 )"}
if Gst.ElementFactory.find("openh264enc") and Gst.ElementFactory.find("rtph264pay"):
    extra["/h264"] = "( " + PICTURE + "! openh264enc gop-size=5 ! rtph264pay name=pay0 pt=96 config-interval=-1 )"
for mount, launch in extra.items():
    media = GstRtspServer.RTSPMediaFactory()
    media.set_launch(launch)
    media.set_shared(True)
    if scheme != "none":
        media.set_permissions(permissions)
    server.get_mount_points().add_factory(mount, media)


# One line per keep-alive, per TEARDOWN and per closed connection, for tests that wait on them.
def client_connected(_server, client) -> None:
    client.connect("get-parameter-request", lambda *_a: print("get_parameter", flush=True))
    client.connect("teardown-request", lambda *_a: print("teardown", flush=True))
    client.connect("closed", lambda *_a: print("closed", flush=True))


server.connect("client-connected", client_connected)
if server.attach(None) == 0:
    unavailable("the server cannot listen on 127.0.0.1")
print("mounts /live " + " ".join(extra), flush=True)
print("port %d" % server.get_bound_port(), flush=True)

loop = GLib.MainLoop()


def stdin_closed(*_args) -> bool:
    loop.quit()
    return False


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, stdin_closed)
loop.run()
