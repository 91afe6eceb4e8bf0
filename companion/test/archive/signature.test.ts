import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { it } from "node:test";
import { encodePart, encodeQuery, signedHeaders } from "../../src/archive/targets/signature.ts";

// The example of the signature's own documentation: GET of an object's first ten bytes.
const credentials = {
  accessKeyId: "AKIAIOSFODNN7EXAMPLE",
  secretAccessKey: "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
};
const request = {
  method: "GET",
  host: "examplebucket.s3.amazonaws.com",
  path: "/test.txt",
  query: new Map<string, string>(),
  headers: { range: "bytes=0-9" },
  bodySha256: createHash("sha256").digest("hex"),
  region: "us-east-1",
  atMs: Date.UTC(2013, 4, 24),
};

function signatureOf(headers: Record<string, string>): string {
  return headers["authorization"]?.split("Signature=")[1] ?? "";
}

it("signature_ofThePublishedGet_isThePublishedOne", () => {
  assert.equal(
    signatureOf(signedHeaders(request, credentials)),
    "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41",
  );
});

it("signature_ofThePublishedPut_isThePublishedOne", () => {
  const put = {
    ...request,
    method: "PUT",
    path: `/${encodePart("test$file.text")}`,
    headers: { date: "Fri, 24 May 2013 00:00:00 GMT", "x-amz-storage-class": "REDUCED_REDUNDANCY" },
    bodySha256: "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072",
  };
  assert.equal(
    signatureOf(signedHeaders(put, credentials)),
    "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd",
  );
});

it("signature_ofThePublishedListing_isThePublishedOne", () => {
  const query = new Map([
    ["prefix", "J"],
    ["max-keys", "2"],
  ]);
  const listing = { ...request, path: "/", query, headers: {} };
  assert.equal(
    signatureOf(signedHeaders(listing, credentials)),
    "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7",
  );
});

it("encoding_leavesOnlyTheUnreservedCharacters", () => {
  assert.equal(encodePart("aZ9-._~ !'()*/ü"), "aZ9-._~%20%21%27%28%29%2A%2F%C3%BC");
});

it("query_isSortedAfterEncoding", () => {
  const query = new Map([
    ["b", "2"],
    ["a", "1 2"],
    ["A", "/"],
  ]);
  assert.equal(encodeQuery(query), "A=%2F&a=1%202&b=2");
});
