import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, it, type TestContext } from "node:test";
import { ServiceAccounts } from "../../src/providers/serviceAccount.ts";
import { googleHosts, vertexProtocol } from "../../src/providers/vertex.ts";
import type { ObserverSettings } from "../../src/wire/records.ts";
import { ManualClock } from "../support/manualClock.ts";
import { openModelHarness } from "../support/modelHarness.ts";
import { framePayload, tinyPicture } from "../support/payloads.ts";
import { temporaryHome } from "../support/temporaryHome.ts";
import { checkedBody, generated, VertexServer } from "../support/vertexServer.ts";

const startMs = 1_795_250_000_000;

const byKey: Partial<ObserverSettings> = {
  inferenceProvider: "google_vertex_ai",
  byokGoogleVertexApiKey: "the-key",
};
const byAccount: Partial<ObserverSettings> = {
  inferenceProvider: "google_vertex_ai",
  byokGoogleVertexAuthMode: "service_account",
  byokGoogleVertexServiceAccountPath: "~/account.json",
};

interface Options {
  readonly settings: Partial<ObserverSettings>;
  readonly home?: string;
  readonly clock?: ManualClock;
}

function open(vertex: VertexServer, { settings, ...options }: Options) {
  const home = options.home ?? temporaryHome();
  const clock = options.clock ?? new ManualClock(startMs);
  const accounts = new ServiceAccounts(clock, home, [vertex.tokenUri]);
  return openModelHarness({
    home,
    clock,
    settings,
    protocolOf: (provider) => {
      if (provider.kind !== "vertex") throw new Error("nobody expected another provider");
      return vertexProtocol(provider, accounts, vertex.hosts);
    },
  });
}

async function recordOne(harness: Awaited<ReturnType<typeof open>>) {
  await harness.observer.start();
  await harness.send([framePayload(startMs, { text: "Editor" })]);
  return harness.observer.stop();
}

describe("by API key", () => {
  it("request_inExpressMode_isGooglesOwnForm", async (test) => {
    const vertex = await VertexServer.start(test, generated("[Editor] Wrote: notes"));
    const harness = await open(vertex, { settings: byKey });
    await recordOne(harness);
    assert.deepEqual(harness.lines, ["[Editor] Wrote: notes"]);
    const [request] = vertex.server.requests;
    const model = "publishers/google/models/gemini-3.1-flash-lite";
    assert.equal(request?.path, `/global/v1/${model}:generateContent`);
    assert.equal(request?.headers["x-goog-api-key"], "the-key");
    assert.equal(request?.headers.authorization, undefined);
    const body = checkedBody(request);
    assert.match(body.systemInstruction.parts[0]?.text ?? "", /^You are a private work-memory/);
    assert.deepEqual(body.contents[0]?.parts[1], {
      inlineData: { mimeType: "image/jpeg", data: tinyPicture },
    });
    assert.match(body.contents[0]?.parts[0]?.text ?? "", /context: "Editor"\.$/);
    assert.deepEqual(body.generationConfig, {
      candidateCount: 1,
      maxOutputTokens: 1024,
      mediaResolution: "MEDIA_RESOLUTION_HIGH",
      thinkingConfig: { thinkingLevel: "LOW" },
    });
  });

  it("request_withAProject_namesItAndTheLocation", async (test) => {
    const vertex = await VertexServer.start(test, generated("NOOP"));
    const harness = await open(vertex, {
      settings: {
        ...byKey,
        byokGoogleVertexProjectId: "my-project",
        byokGoogleVertexLocation: "europe-west4",
      },
    });
    await recordOne(harness);
    assert.equal(
      vertex.server.requests[0]?.path,
      "/europe-west4/v1/projects/my-project/locations/europe-west4/publishers/google/models/" +
        "gemini-3.1-flash-lite:generateContent",
    );
  });

  it("hosts_areGooglesOwn", () => {
    assert.equal(googleHosts.api("global"), "https://aiplatform.googleapis.com");
    assert.equal(googleHosts.api("europe-west4"), "https://europe-west4-aiplatform.googleapis.com");
  });

  const dangerous: readonly (readonly [string, Partial<ObserverSettings>])[] = [
    ["location", { byokGoogleVertexLocation: "evil.example/#", byokGoogleVertexProjectId: "p" }],
    ["project", { byokGoogleVertexProjectId: "../../x" }],
    ["model", { model: "x:generateContent?y=" }],
    ["key", { byokGoogleVertexApiKey: "a\nb" }],
  ];
  for (const [name, fields] of dangerous) {
    it(`${name}_thatWouldChangeTheAddress_isSentNowhere`, async (test) => {
      const vertex = await VertexServer.start(test);
      const status = await recordOne(await open(vertex, { settings: { ...byKey, ...fields } }));
      assert.equal(status.analysisBackfillBlocked, true);
      assert.equal(status.pendingAnalysisChunks, 1);
    });
  }

  it("key_thatIsWrong_blocksAndIsSaid_untilItIsChanged", async (test) => {
    const refusal = { status: 400, body: { error: { message: "API key not valid." } } };
    const vertex = await VertexServer.start(test, refusal);
    const harness = await open(vertex, { settings: byKey });
    const status = await recordOne(harness);
    assert.equal(status.analysisBackfillBlocked, true);
    assert.match(
      status.analysisBackfillLastError ?? "",
      /^Google Vertex AI answered 400: API key not valid\. It is tried again at [0-9:]{5}\.$/,
    );
    vertex.server.reply(generated("[Editor] Wrote: notes"));
    harness.observer.replaceSettings({
      ...harness.settings.record,
      byokGoogleVertexApiKey: "good",
    });
    await harness.observer.settled();
    assert.equal(harness.observer.status().pendingAnalysisChunks, 0);
    assert.equal(vertex.server.requests[1]?.headers["x-goog-api-key"], "good");
  });
});

describe("answers", () => {
  async function answered(test: TestContext, body: unknown) {
    const vertex = await VertexServer.start(test, { body });
    const harness = await open(vertex, { settings: byKey });
    const status = await recordOne(harness);
    return { harness, status };
  }

  it("thoughts_areNoPartOfTheAnswer", async (test) => {
    const parts = [
      { text: "[Editor] Thought: hm", thought: true },
      { text: "[Editor] Wrote: " },
      { text: "notes" },
    ];
    const { harness } = await answered(test, { candidates: [{ content: { parts } }] });
    assert.deepEqual(harness.lines, ["[Editor] Wrote: notes"]);
  });

  const blocked: readonly (readonly [string, unknown])[] = [
    ["SAFETY", { candidates: [{ finishReason: "SAFETY" }] }],
    ["PROHIBITED_CONTENT", { promptFeedback: { blockReason: "PROHIBITED_CONTENT" } }],
  ];
  for (const [reason, body] of blocked) {
    it(`block_${reason}_isNotAskedForAgain`, async (test) => {
      const { harness, status } = await answered(test, body);
      assert.deepEqual(harness.lines, []);
      assert.equal(status.pendingAnalysisChunks, 0);
      assert.match(status.lastError ?? "", new RegExp(`refused to describe .*\\(${reason}\\)`));
    });
  }

  it("maxTokensWithoutText_isAskedForOnceMore", async (test) => {
    const cut = { body: { candidates: [{ finishReason: "MAX_TOKENS" }] } };
    const vertex = await VertexServer.start(test, cut, generated("[Editor] Wrote: notes"));
    const harness = await open(vertex, { settings: byKey });
    await recordOne(harness);
    assert.deepEqual(harness.lines, ["[Editor] Wrote: notes"]);
    const limits = vertex.server.requests.map(
      (request) => checkedBody(request).generationConfig["maxOutputTokens"],
    );
    assert.deepEqual(limits, [1024, 4096]);
  });

  it("parameter_thatTheModelDoesNotKnow_isLeftOutFromThenOn", async (test) => {
    const vertex = await VertexServer.start(
      test,
      { status: 400, body: { error: { message: "Thinking level is not supported." } } },
      generated("NOOP"),
      generated("NOOP"),
    );
    const harness = await open(vertex, { settings: byKey });
    await recordOne(harness);
    await recordOne(harness);
    const asked = vertex.server.requests.map(
      (request) => "thinkingConfig" in checkedBody(request).generationConfig,
    );
    assert.deepEqual(asked, [true, false, false]);
  });
});

describe("by service account", () => {
  /** A service that knows the account whose key file lies in the home; `signIn` takes it at its word. */
  async function withAccount(test: TestContext) {
    const vertex = await VertexServer.start(test);
    const home = temporaryHome();
    const clock = new ManualClock(startMs);
    vertex.writeKeyFile(join(home, "account.json"));
    const signIn = (token: string) => vertex.signIn(token, () => clock.nowMs());
    return {
      vertex,
      clock,
      signIn,
      open: () => open(vertex, { settings: byAccount, home, clock }),
    };
  }

  it("account_signsInOnceForManyRequests", async (test) => {
    const account = await withAccount(test);
    const { vertex, signIn } = account;
    vertex.server.reply(signIn("token-1"), generated("NOOP"), generated("[Editor] Wrote: notes"));
    const harness = await account.open();
    await recordOne(harness);
    await recordOne(harness);
    assert.deepEqual(harness.lines, ["[Editor] Wrote: notes"]);
    for (const request of vertex.server.requests.slice(1)) {
      assert.equal(request.headers.authorization, "Bearer token-1");
      assert.match(
        request.path,
        /^\/global\/v1\/projects\/project-of-the-file\/locations\/global\//,
      );
    }
  });

  const changes: readonly (readonly [string, (clock: ManualClock) => void])[] = [
    ["nearItsEnd", (clock) => clock.advance(3_400_000)],
    ["ofAClockThatWasSetBack", (clock) => clock.setWall(startMs - 86_400_000)],
    ["ofAClockThatWasAYearBehind", (clock) => clock.setWall(startMs + 365 * 86_400_000)],
  ];
  for (const [name, change] of changes) {
    it(`token_${name}_isReplaced`, async (test) => {
      const account = await withAccount(test);
      const { vertex, signIn } = account;
      vertex.server.reply(
        signIn("token-1"),
        generated("NOOP"),
        signIn("token-2"),
        generated("NOOP"),
      );
      const harness = await account.open();
      await recordOne(harness);
      change(account.clock);
      await recordOne(harness);
      assert.equal(vertex.server.requests[3]?.headers.authorization, "Bearer token-2");
    });
  }

  it("token_thatIsRefused_isNotUsedAgain", async (test) => {
    const account = await withAccount(test);
    const { vertex, signIn } = account;
    vertex.server.reply(signIn("token-1"), {
      status: 401,
      body: { error: { message: "token-1 has expired" } },
    });
    const harness = await account.open();
    const status = await recordOne(harness);
    assert.match(
      status.analysisBackfillLastError ?? "",
      /^Google Vertex AI answered 401: <redacted> has expired\. It is tried again/,
    );
    vertex.server.reply(signIn("token-2"), generated("NOOP"));
    harness.observer.replaceSettings(harness.settings.record);
    await harness.observer.settled();
    assert.equal(harness.observer.status().pendingAnalysisChunks, 0);
  });

  it("token_ofBefore_thatWasTakenBack_isReplacedAtOnce", async (test) => {
    const account = await withAccount(test);
    const { vertex, signIn } = account;
    vertex.server.reply(
      signIn("token-1"),
      generated("NOOP"),
      { status: 401, body: { error: { message: "revoked" } } },
      signIn("token-2"),
      generated("[Editor] Wrote: notes"),
    );
    const harness = await account.open();
    await recordOne(harness);
    const status = await recordOne(harness);
    assert.deepEqual(harness.lines, ["[Editor] Wrote: notes"]);
    assert.equal(status.analysisBackfillBlocked, false);
  });

  it("signIn_refusedForTheClock_isTriedAgain", async (test) => {
    const description =
      "Invalid JWT: Token must be a short-lived token and in a reasonable timeframe.";
    const vertex = await VertexServer.start(test, {
      status: 400,
      body: { error: "invalid_grant", error_description: description },
    });
    const home = temporaryHome();
    vertex.writeKeyFile(join(home, "account.json"));
    const harness = await open(vertex, { settings: byAccount, home });
    const status = await recordOne(harness);
    assert.match(status.analysisBackfillLastError ?? "", /this machine's clock is wrong/);
    assert.equal(harness.clock.nextDelayMs, 5_000);
  });

  const files: readonly (readonly [
    string,
    Record<string, unknown> | undefined,
    string | RegExp,
  ])[] = [
    ["missing", undefined, "BYOK Vertex AI service account JSON not found: ~/account.json"],
    ["ofAUser", { type: "authorized_user" }, /not the key file of a service account/],
    ["foreignTokenUri", { token_uri: "https://evil.example/token" }, /token_uri is not Google's/],
    ["damagedKey", { private_key: "-----BEGIN PRIVATE KEY-----\nx" }, /private_key is damaged/],
    ["withoutAProject", { project_id: "../x" }, /names no project_id/],
  ];
  for (const [name, fields, words] of files) {
    it(`keyFile_${name}_isSentNowhereAndSaysWhy`, async (test) => {
      const vertex = await VertexServer.start(test);
      const home = temporaryHome();
      if (fields !== undefined) vertex.writeKeyFile(join(home, "account.json"), fields);
      const status = await recordOne(await open(vertex, { settings: byAccount, home }));
      assert.equal(status.analysisBackfillBlocked, true);
      const told = status.analysisBackfillLastError ?? "";
      if (typeof words === "string") assert.equal(told, words);
      else assert.match(told, words);
      assert.doesNotMatch(told, /BEGIN PRIVATE KEY/);
    });
  }

  it("path_thatIsNotSet_isSaidInTheApplicationsWords", async (test) => {
    const vertex = await VertexServer.start(test);
    const settings = { ...byAccount, byokGoogleVertexServiceAccountPath: " " };
    const status = await recordOne(await open(vertex, { settings }));
    assert.equal(
      status.analysisBackfillLastError,
      "BYOK Vertex AI service account JSON path is not configured.",
    );
  });
});
