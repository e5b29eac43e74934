// Serves the packed interface on 127.0.0.1 the way the host's asset table
// does: the manifest's files, decompressed on every request, with the page
// as the fallback. It sends no policy header: the page runs under exactly the
// meta policies that the desktop host delivers.
import http from 'node:http';
import { getAsset, loadPacked } from '../../tools/packed-assets.mjs';

export async function startAssetServer(packedDir) {
  const packed = loadPacked(packedDir);
  const server = http.createServer((request, response) => {
    if (request.method !== 'GET') {
      response.writeHead(405).end();
      return;
    }
    const asset = getAsset(packed, request.url ?? '/');
    if (!asset) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': asset.contentType, 'Content-Length': asset.bytes.length, 'Cache-Control': 'no-store' });
    response.end(asset.bytes);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    manifest: packed.manifest,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
