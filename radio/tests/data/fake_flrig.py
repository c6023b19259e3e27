# A stand-in for flrig's XML-RPC server on 127.0.0.1:<port>. Every call
# that is not a get is appended to <log> as "method params". A set_vfoA of
# 1 Hz holds its answer for 1.5 s, so a test can queue calls meanwhile.
import sys
import time
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer

port = int(sys.argv[1])
log_path = sys.argv[2]
state = {"vfoA": 14070000, "vfoB": 14070000, "mode": "USB", "ptt": 0}


class Handler(SimpleXMLRPCRequestHandler):
    rpc_paths = ("/RPC2",)

    def log_message(self, *args):
        pass


class Rig:
    def _dispatch(self, method, params):
        if method == "rig.get_vfo":
            return str(state["vfoA"])
        if method in ("rig.get_vfoA", "rig.get_vfoB"):
            return str(state[method[8:]])
        if method == "rig.get_mode":
            return state["mode"]
        if method == "rig.get_ptt":
            return state["ptt"]
        with open(log_path, "a") as log:
            log.write(method + " " + " ".join(str(p) for p in params) + "\n")
        if method == "rig.set_vfoA":
            if params[0] == 1.0:
                time.sleep(1.5)
            else:
                state["vfoA"] = int(params[0])
        elif method == "rig.set_vfoB":
            state["vfoB"] = int(params[0])
        elif method == "rig.set_mode":
            state["mode"] = params[0]
        elif method == "rig.set_ptt":
            state["ptt"] = int(params[0])
        return 0


server = SimpleXMLRPCServer(("127.0.0.1", port), requestHandler=Handler, logRequests=False, allow_none=True)
server.register_instance(Rig())
server.serve_forever()
