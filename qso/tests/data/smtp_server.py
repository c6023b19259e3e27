# A test SMTP server on 127.0.0.1 (python3-aiosmtpd): mode "tls" (TLS from
# the start), "starttls" or "none" (plain, AUTH offered all the same). Prints
# "PORT <n>" once it listens; writes what arrived as JSON lines to argv[2].
# Recipients starting with "refused" are refused.
import asyncio, email, email.policy, json, ssl, sys
from aiosmtpd.smtp import SMTP, AuthResult

mode, out_path, cert, key = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]

def record(entry):
    with open(out_path, "a") as f:
        f.write(json.dumps(entry) + "\n")
        f.flush()

class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        record({"rcpt": address})
        if address.startswith("refused"):
            return "550 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        parts = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            parts.append({"type": part.get_content_type(), "charset": part.get_content_charset(),
                          "disposition": part.get_content_disposition(), "filename": part.get_filename(),
                          "description": part.get("Content-Description"), "content": part.get_payload(decode=True).decode("utf-8", "replace")})
        record({"data": True, "from": envelope.mail_from, "to": envelope.rcpt_tos, "subject": str(msg["subject"]),
                "header_to": str(msg["to"]), "content_type": msg.get_content_type(), "date": msg["date"] is not None,
                "message_id": msg["message-id"] is not None, "parts": parts})
        return "250 Message accepted"

def authenticator(server, session, envelope, mechanism, auth_data):
    record({"auth": mechanism, "login": auth_data.login.decode(), "tls": session.ssl is not None})
    return AuthResult(success=auth_data.login == b"op" and auth_data.password == b"secret")

async def main():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    loop = asyncio.get_running_loop()
    factory = lambda: SMTP(Handler(), hostname="test", authenticator=authenticator, auth_require_tls=False,
                           tls_context=ctx if mode == "starttls" else None)
    server = await loop.create_server(factory, "127.0.0.1", 0, ssl=ctx if mode == "tls" else None)
    print("PORT", server.sockets[0].getsockname()[1], flush=True)
    # Ends by itself: a test runs seconds, never minutes.
    await asyncio.sleep(120)

asyncio.run(main())
