import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { isoLocalTime } from "../../src/base/localTime.ts";
import { defaultSettings, type ObserverSettings } from "../../src/wire/records.ts";
import { chatSettings, openModelHarness } from "../support/modelHarness.ts";
import { completion, ModelServer } from "../support/modelServer.ts";
import { framePayload, tinyPicture } from "../support/payloads.ts";

const startMs = 1_795_250_000_000;
const clockAt = (seconds: number) => isoLocalTime(startMs + seconds * 1000).slice(11, 19);

interface Part {
  readonly type: string;
  readonly text?: string;
  readonly image_url?: { readonly url: string; readonly detail?: string };
}

interface Body {
  readonly model: string;
  readonly max_tokens: number;
  readonly reasoning_effort?: string;
  readonly messages: readonly [
    { readonly role: string; readonly content: string },
    { readonly role: string; readonly content: readonly Part[] },
  ];
}

/** A picture that differs from every other. */
function picture(name: string): string {
  return Buffer.from(`\xff\xd8${name}`, "latin1").toString("base64");
}

describe("a request to a chat server", () => {
  it("request_ofAChunk_holdsInstructionsTailFramesAndContextInOrder", async (test) => {
    const server = await ModelServer.start(test, completion("NOOP"));
    const harness = await openModelHarness({
      settings: chatSettings(server.origin, {
        instructions: "Watch.",
        analysisApiToken: "the-token",
        maxOutputTokens: 77,
      }),
    });
    await harness.observer.start();
    await harness.send([
      framePayload(startMs, {
        text: 'Active context:\n- App: "quoted"',
        videoBase64: picture("one"),
        activeDisplayId: "2",
        activeDisplayLabel: "Right",
        activeDisplayReason: "pointer",
      }),
      framePayload(startMs + 2000, { displayId: "2", displayLabel: "Right", activeDisplayId: "2" }),
    ]);
    await harness.observer.stop();
    const [request] = server.requests;
    assert.equal(request?.method, "POST");
    assert.equal(request?.path, "/v1/chat/completions");
    assert.equal(request?.headers.authorization, "Bearer the-token");
    assert.equal(request?.headers["content-type"], "application/json");
    const body = JSON.parse(request?.text ?? "") as Body;
    assert.equal(body.model, "eyes");
    assert.equal(body.max_tokens, 77);
    assert.equal(body.reasoning_effort, "low");
    const [system, user] = body.messages;
    assert.equal(system.role, "system");
    assert.match(system.content, /^Watch\.\n\nRules of this journal/);
    assert.equal(user.role, "user");
    assert.deepEqual(
      user.content.map((part) => part.text ?? part.image_url),
      [
        `Frame ${clockAt(0)}, display "Display 1", 1920 x 1080; active display: "Right" ("pointer"); ` +
          'context: "Active context:\\n- App: \\"quoted\\"".',
        { url: `data:image/jpeg;base64,${picture("one")}`, detail: "high" },
        `Frame ${clockAt(2)}, display "Right", 1920 x 1080; active display: this one; no context.`,
        { url: `data:image/jpeg;base64,${tinyPicture}`, detail: "high" },
        "End of the frames. Now the bullets, or NOOP.",
      ],
    );
  });

  it("request_withoutAToken_hasNoAuthorization", async (test) => {
    const server = await ModelServer.start(test, completion("NOOP"));
    const harness = await openModelHarness({ settings: chatSettings(server.origin) });
    await harness.observer.start();
    await harness.send([framePayload(startMs)]);
    await harness.observer.stop();
    assert.equal(server.requests[0]?.headers.authorization, undefined);
  });

  const addresses = [
    ["", "/v1/chat/completions"],
    ["/", "/v1/chat/completions"],
    ["/v1/", "/v1/chat/completions"],
    ["/openai/v1", "/openai/v1/chat/completions"],
    ["/v1/chat/completions", "/v1/chat/completions"],
    ["/v1?deployment=a", "/v1/chat/completions?deployment=a"],
  ] as const;
  for (const [base, path] of addresses) {
    it(`address_endingIn_"${base}"_isAskedAt_"${path}"`, async (test) => {
      const server = await ModelServer.start(test, completion("NOOP"));
      const settings = chatSettings(server.origin + base);
      const harness = await openModelHarness({ settings });
      await harness.observer.start();
      await harness.send([framePayload(startMs)]);
      await harness.observer.stop();
      assert.equal(server.requests[0]?.path, path);
    });
  }

  it("address_ofLocalhost_isThisMachine", async (test) => {
    const server = await ModelServer.start(test, completion("NOOP"));
    const settings = chatSettings(server.origin.replace("127.0.0.1", "localhost"));
    const harness = await openModelHarness({ settings });
    await harness.observer.start();
    await harness.send([framePayload(startMs)]);
    const status = await harness.observer.stop();
    assert.equal(status.analysisBackfillLastError, undefined);
    assert.match(server.requests[0]?.headers.host ?? "", /^localhost:/);
  });

  it("chunk_ofVeryManyFrames_isShownByAnEvenShareOfThem", async (test) => {
    const server = await ModelServer.start(test, completion("NOOP"));
    const settings = chatSettings(server.origin, { chunkSizeMs: 3_600_000 });
    const harness = await openModelHarness({ settings });
    await harness.observer.start();
    const frames = Array.from({ length: 300 }, (_, index) =>
      framePayload(startMs + index * 2_000, { videoBase64: picture(`number ${index}`) }),
    );
    await harness.send(frames);
    await harness.observer.stop();
    const body = JSON.parse(server.requests[0]?.text ?? "") as Body;
    const parts = body.messages[1].content;
    const urls = parts.flatMap((part) => part.image_url?.url.split("base64,")[1] ?? []);
    assert.equal(urls.length, 20);
    assert.equal(urls[0], picture("number 0"));
    assert.equal(urls.at(-1), picture("number 299"));
    assert.equal(parts.filter((part) => part.text?.startsWith("Frame ")).length, 100);
  });

  it("pictures_thatShowTheSame_areSentOnce", async (test) => {
    const server = await ModelServer.start(test, completion("NOOP"));
    const harness = await openModelHarness({ settings: chatSettings(server.origin) });
    await harness.observer.start();
    await harness.send([0, 2, 4].map((second) => framePayload(startMs + second * 1000)));
    await harness.observer.stop();
    const body = JSON.parse(server.requests[0]?.text ?? "") as Body;
    const parts = body.messages[1].content;
    assert.equal(parts.filter((part) => part.type === "image_url").length, 1);
    assert.equal(parts.filter((part) => part.text?.includes("picture as before")).length, 2);
  });

  it("journalTail_ofEarlierLines_isSentOldestFirstWithoutTheUsersOwn", async (test) => {
    const server = await ModelServer.start(
      test,
      completion(`- ${clockAt(0)} [Mail] Sent: one\n- ${clockAt(0)} [Mail] Sent: two`),
      completion("[Mail] Sent: three"),
      completion("[Mail] Sent: three\n[Mail] Sent: four"),
    );
    const settings = chatSettings(server.origin, { journalTailSize: 2 });
    const harness = await openModelHarness({ settings, appendToJournal: "real" });
    await harness.observer.start();
    for (const second of [0, 20, 40]) {
      await harness.send([framePayload(startMs + second * 1000)]);
      // Of chunks that wait at the same time the newest would come first.
      await harness.observer.settled();
    }
    await harness.observer.stop();
    await harness.observer.settled();
    const last = JSON.parse(server.requests[2]?.text ?? "") as Body;
    const time = clockAt(0).slice(0, 5);
    assert.deepEqual(last.messages[1].content[0]?.text?.split("\n"), [
      "The journal so far, latest last:",
      `"[${time}] [Mail] Sent: two"`,
      `"[${time}] [Mail] Sent: three"`,
    ]);
    const folder = join(harness.home, "ostrel", "journal");
    const [name = ""] = readdirSync(folder);
    const page = readFileSync(join(folder, name), "utf8");
    // What stands there is not noted again, should the model repeat it.
    assert.equal(page.match(/three/g)?.length, 1);
    assert.equal(page.match(/four/g)?.length, 1);
  });

  it("rawInputs_wanted_keepTheRequestWithoutPicturesAndSecrets", async (test) => {
    const server = await ModelServer.start(test, completion("NOOP"));
    const harness = await openModelHarness({
      settings: chatSettings(server.origin, { saveRawInputs: true, analysisApiToken: "sesame" }),
    });
    await harness.observer.start();
    await harness.send([framePayload(startMs, { text: "the token is sesame" })]);
    await harness.observer.stop();
    const folder = join(harness.home, "ostrel", "model-input", "1");
    assert.deepEqual(readdirSync(folder).sort(), [
      "1-0.jpg",
      "1-0.txt",
      "request.json",
      "time.json",
    ]);
    const kept = readFileSync(join(folder, "request.json"), "utf8");
    assert.doesNotMatch(kept, /sesame/);
    assert.match(kept, /the token is <redacted>/);
    const parts = (JSON.parse(kept) as Body).messages[1].content;
    assert.equal(parts[1]?.image_url?.url, "data:image/jpeg;base64,(1-0.jpg)");
  });

  it("settings_forThinkingAndPictures_areLeftOutWhereEmpty", async (test) => {
    const server = await ModelServer.start(test, completion("NOOP"));
    const harness = await openModelHarness({
      settings: chatSettings(server.origin, { thinkingLevel: "", mediaResolution: "" }),
    });
    await harness.observer.start();
    await harness.send([framePayload(startMs)]);
    await harness.observer.stop();
    const body = JSON.parse(server.requests[0]?.text ?? "") as Body;
    assert.equal("reasoning_effort" in body, false);
    assert.equal("detail" in (body.messages[1].content[1]?.image_url ?? {}), false);
  });
});

describe("an answer of a chat server", () => {
  async function linesAfter(
    test: Parameters<typeof ModelServer.start>[0],
    content: string,
    fields: Record<string, unknown> = {},
  ) {
    const server = await ModelServer.start(test, completion(content, fields));
    const harness = await openModelHarness({ settings: chatSettings(server.origin) });
    await harness.observer.start();
    await harness.send([framePayload(startMs), framePayload(startMs + 4000)]);
    const status = await harness.observer.stop();
    return { harness, status };
  }

  it("answer_withBullets_isWrittenAtTheFramesTimes", async (test) => {
    const { harness } = await linesAfter(test, `- ${clockAt(4)} [Gmail] Sent: report to Ann`);
    assert.deepEqual(harness.lines, ["[Gmail] Sent: report to Ann"]);
    assert.equal(harness.journal[0]?.bullets[0]?.atMs, startMs + 4000);
    assert.match(harness.journal[0]?.bullets[0]?.key ?? "", /^\d+-1-0$/);
  });

  it("answer_NOOP_writesNothingAndIsNoError", async (test) => {
    const { harness, status } = await linesAfter(test, "NOOP");
    assert.deepEqual(harness.lines, []);
    assert.equal(status.pendingAnalysisChunks, 0);
    assert.equal(status.analysisBackfillBlocked, false);
    assert.equal(status.lastError, undefined);
  });

  it("answer_thatAFilterRefused_isNotAskedForAgain", async (test) => {
    const { harness, status } = await linesAfter(test, "", { finish_reason: "content_filter" });
    assert.deepEqual(harness.lines, []);
    assert.equal(status.pendingAnalysisChunks, 0);
    assert.equal(
      status.lastError,
      "The model eyes refused to describe some frames (content filter).",
    );
  });

  it("answer_cutWithoutABullet_isAskedForOnceMoreWithRoom", async (test) => {
    const server = await ModelServer.start(
      test,
      completion("", { finish_reason: "length" }),
      completion("[Gmail] Sent: report"),
    );
    const harness = await openModelHarness({ settings: chatSettings(server.origin) });
    await harness.observer.start();
    await harness.send([framePayload(startMs)]);
    await harness.observer.stop();
    assert.deepEqual(harness.lines, ["[Gmail] Sent: report"]);
    assert.deepEqual(
      server.requests.map(({ text }) => (JSON.parse(text) as Body).max_tokens),
      [1024, 4096],
    );
  });
});

describe("addresses", () => {
  const refused: readonly (readonly [string, string, RegExp])[] = [
    ["openHttp", "http://192.168.1.9:11434", /travel openly/],
    ["nameLikeLoopback", "http://127.0.0.1.example.org", /travel openly/],
    ["localhostInAName", "http://localhost.example.org/v1", /travel openly/],
    ["otherScheme", "ftp://127.0.0.1", /only https:\/\/ can be used/],
    ["password", "https://user:secret@ai.example.org", /name or password/],
    ["noUrl", "127.0.0.1:11434", /not a URL|only https/],
  ];
  for (const [name, analysisServerUrl, words] of refused) {
    it(`address_${name}_isSentNothing`, async () => {
      const harness = await openModelHarness({
        settings: { ...defaultSettings, analysisServerUrl, analysisApiToken: "sesame" },
      });
      await harness.observer.start();
      await harness.send([framePayload(startMs)]);
      const status = await harness.observer.stop();
      assert.equal(status.analysisBackfillBlocked, true);
      assert.match(status.analysisBackfillLastError ?? "", words);
      assert.doesNotMatch(JSON.stringify(status), /sesame|secret/);
    });
  }

  it("token_withALineBreak_isSentNowhere", async (test) => {
    const server = await ModelServer.start(test);
    const settings: Partial<ObserverSettings> = chatSettings(server.origin, {
      analysisApiToken: "a\r\nX-Other: b",
    });
    const harness = await openModelHarness({ settings });
    await harness.observer.start();
    await harness.send([framePayload(startMs)]);
    const status = await harness.observer.stop();
    assert.match(status.analysisBackfillLastError ?? "", /characters that none has/);
  });
});
