import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { ArchiveNotReady } from "../../src/archive/archiveErrors.ts";
import { type ArchiveApi, archiveRefusal, archiveRoutes } from "../../src/archive/archiveRoutes.ts";
import { RecoveryKeyError } from "../../src/archive/keys/recoveryKey.ts";
import { SecretStoreFailure } from "../../src/archive/keys/secretStore.ts";
import { ObjectConflict, TargetFailure } from "../../src/archive/targets/target.ts";
import type { JsonValue } from "../../src/json/value.ts";
import {
  ArchiveExportEstimate,
  ArchiveExportStatus,
  ArchiveStatus,
} from "../../src/wire/records.ts";
import { InvalidRecord } from "../../src/wire/schema.ts";

function unexpected(): never {
  throw new Error("nobody expected this call");
}

/** Every call that a test doesn't name fails. */
const silentArchive: ArchiveApi = {
  status: unexpected,
  prepare: unexpected,
  enable: unexpected,
  disable: unexpected,
  recover: unexpected,
  target: unexpected,
  setTarget: unexpected,
  estimate: unexpected,
  startExport: unexpected,
  exportStatus: unexpected,
  cancelExport: unexpected,
};

function ask(method: string, path: string, archive: Partial<ArchiveApi>, body?: JsonValue) {
  const route = archiveRoutes.find((one) => one.method === method && one.path === path);
  assert.ok(route !== undefined, `${method} ${path}`);
  return route.answer({ ...silentArchive, ...archive }, async () => body ?? unexpected());
}

const status = ArchiveStatus.parse({
  archiveEnabled: true,
  archiveVaultId: "v",
  hasRecoveryKey: true,
});
const progress = ArchiveExportStatus.parse({ state: "idle", exported: 0, total: 0, skipped: 0 });

describe("routes", () => {
  it("requestsWithoutABody_areAnsweredByTheirOperation", async () => {
    for (const verb of ["prepare", "enable", "disable"] as const) {
      const answer = await ask("POST", `/api/archive/${verb}`, { [verb]: async () => status });
      assert.equal(answer, status);
    }
    assert.equal(await ask("GET", "/api/archive/status", { status: () => status }), status);
    const path = "/api/archive/export/status";
    assert.equal(await ask("GET", path, { exportStatus: () => progress }), progress);
    const cancel = { cancelExport: async () => progress };
    assert.equal(await ask("POST", "/api/archive/export/cancel", cancel), progress);
  });

  it("recover_passesTheKeyOn", async () => {
    const recover = async (key: string) => ({ ...status, archiveVaultId: key });
    const answer = await ask("POST", "/api/archive/recover", { recover }, { recoveryKey: "k" });
    assert.deepEqual(answer, { ...status, archiveVaultId: "k" });
  });

  it("export_passesDestinationAndDaysOn", async () => {
    const seen: unknown[] = [];
    const startExport: ArchiveApi["startExport"] = async (...given) => {
      seen.push(...given);
      return progress;
    };
    const range = { fromDate: "2026-11-20", toDate: "2026-11-21" };
    const body = { destinationDirectory: "/out", ...range };
    await ask("POST", "/api/archive/export", { startExport }, body);
    assert.deepEqual(seen, ["/out", range]);
  });

  it("estimate_passesTheDaysOn", async () => {
    const estimate: ArchiveApi["estimate"] = async ({ fromDate, toDate }) =>
      ArchiveExportEstimate.parse({ clips: fromDate.length, bytes: toDate.length });
    const range = { fromDate: "2024-02-29", toDate: "2026-11-21" };
    const path = "/api/archive/export/estimate";
    assert.deepEqual(await ask("POST", path, { estimate }, range), { clips: 10, bytes: 10 });
  });

  it("days_thatAreNone_areRefusedWithTheirField", async () => {
    const path = "/api/archive/export/estimate";
    const good = "2026-11-21";
    for (const [fromDate, toDate, field] of [
      ["2026-02-29", good, "fromDate"],
      ["2026-13-01", good, "fromDate"],
      ["21.11.2026", good, "fromDate"],
      ["", good, "fromDate"],
      [good, "2026-11-31", "toDate"],
      [good, "tomorrow", "toDate"],
      [good, "2026-11-20", "fromDate"],
    ] as const) {
      await assert.rejects(
        async () => ask("POST", path, {}, { fromDate, toDate }),
        (error: unknown) => error instanceof InvalidRecord && error.path === field,
        `${fromDate} ${toDate}`,
      );
    }
  });

  it("destination_thatIsRelative_isRefused", async () => {
    const range = { fromDate: "2026-11-21", toDate: "2026-11-21" };
    for (const destinationDirectory of ["", "out", "./out", "~other/out"]) {
      await assert.rejects(
        async () => ask("POST", "/api/archive/export", {}, { destinationDirectory, ...range }),
        (error: unknown) => error instanceof InvalidRecord && error.path === "destinationDirectory",
      );
    }
  });

  it("targets_thatAreNone_areRefused", async () => {
    const bucket = { kind: "s3", bucket: "footage", accessKeyId: "a", secretAccessKey: "s" };
    for (const record of [
      {},
      { kind: "tape" },
      { kind: "folder" },
      { kind: "folder", path: "relative" },
      { ...bucket, endpoint: "http://nas.example" },
      { ...bucket, endpoint: "https://user:secret@s3.example" },
      { ...bucket, endpoint: "https://s3.example/path" },
      { ...bucket, endpoint: "https://s3.example", prefix: "../up" },
      { ...bucket, endpoint: "https://s3.example", prefix: "/absolute" },
      { ...bucket, endpoint: "https://s3.example", bucket: "Not/A/Bucket" },
      { kind: "rclone", remote: "no-colon" },
      { kind: "rclone", remote: ":s3,secret_access_key=x:bucket" },
      { kind: "rclone", remote: "--config=/tmp/x:" },
      { kind: "rclone", remote: "nas:--option" },
    ] as JsonValue[]) {
      await assert.rejects(
        async () => ask("PUT", "/api/archive/target", {}, record),
        InvalidRecord,
        JSON.stringify(record),
      );
    }
  });

  it("targets_ofEachKind_areTaken", async () => {
    const setTarget: ArchiveApi["setTarget"] = async (record) => record;
    const keys = { accessKeyId: "a", secretAccessKey: "s" };
    for (const record of [
      { kind: "none" },
      { kind: "folder", path: "~/archive" },
      { kind: "folder", path: "/mnt/nas", lossless: true },
      { kind: "s3", endpoint: "https://s3.example", bucket: "footage", ...keys },
      { kind: "s3", endpoint: "http://127.0.0.1:9000", bucket: "footage", prefix: "a/b", ...keys },
      { kind: "rclone", remote: "nas:archive/of mine" },
    ] as JsonValue[]) {
      const answer = await ask("PUT", "/api/archive/target", { setTarget }, record);
      const { kind } = answer as { kind: string };
      assert.equal(kind, (record as { kind: string }).kind);
    }
  });
});

describe("refusals", () => {
  it("errorsOfTheArchive_haveTheirCodesAndWords", () => {
    const codes = [
      [new ArchiveNotReady("words"), "archiveNotReady", 409],
      [new RecoveryKeyError("words"), "recoveryKeyWrong", 422],
      [new TargetFailure("words"), "archiveUnreachable", 502],
      [new SecretStoreFailure("words"), "keyringRefused", 503],
    ] as const;
    for (const [error, code, httpStatus] of codes) {
      const refusal = archiveRefusal(error);
      assert.deepEqual(
        [refusal?.code, refusal?.status, refusal?.message],
        [code, httpStatus, "words"],
      );
    }
    assert.equal(archiveRefusal(new ObjectConflict("x"))?.code, "archiveUnreachable");
    assert.equal(archiveRefusal(new Error("x")), undefined);
  });
});
