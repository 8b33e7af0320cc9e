// The reference Socket.IO v4 server of the push-channel conformance test. Listens on
// 127.0.0.1, an ephemeral port, and prints the port on stdout. Websocket transport only,
// short ping interval. Per connection: sends "handshake" (the query and the connection
// count), then a binary "/push"; answers "CGetProfile" with a binary acknowledgement,
// "stats" with the pongs received so far, and disconnects the client on "drop-me".
"use strict";

const http = require("http");
const { Server } = require("socket.io");

const httpServer = http.createServer((req, res) => {
  res.writeHead(404);
  res.end();
});
const io = new Server(httpServer, {
  transports: ["websocket"],
  pingInterval: 100,
  pingTimeout: 2000,
  serveClient: false,
});

let connections = 0;

io.on("connection", (socket) => {
  connections += 1;
  let pongs = 0;
  socket.conn.on("packet", (packet) => {
    if (packet.type === "pong") pongs += 1;
  });

  socket.emit("handshake", socket.handshake.query, connections);
  socket.emit("/push", "SPushMessage", Buffer.from([0x00, 0x01, 0x7f, 0x80, 0xff]));

  socket.on("CGetProfile", (payload, compressed, ack) => {
    if (typeof ack !== "function") return;
    const body = Buffer.concat([Buffer.from("ack:"), Buffer.from(payload)]);
    ack("0", "ok", body, compressed);
  });
  socket.on("stats", (ack) => {
    if (typeof ack === "function") ack(pongs);
  });
  socket.on("drop-me", () => socket.disconnect(true));
});

httpServer.listen(0, "127.0.0.1", () => {
  process.stdout.write(`${httpServer.address().port}\n`);
});

// The test kills this process; stdin closing (the test gone) ends it too.
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
