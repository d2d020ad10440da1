// Checks a Kubernetes Job manifest against the batch/v1 Job schema as kubernetes-models carries it: its validator
// (generated from the Kubernetes OpenAPI document) for types, allowed values and required fields, and TypeScript's
// check of the same object against the models' types for fields the schema does not know, which the validator lets
// through and the API server refuses. A few broken copies of the manifest must be refused too, so that a validator
// that has stopped looking cannot pass it.
// scripts/check-kubernetes runs it from the folder it installs the packages into.
// Usage: node check-job.mjs MANIFEST
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import { parseAllDocuments } from "yaml";

const require = createRequire(import.meta.url);
const { Job } = require("kubernetes-models/batch/v1/Job");
const ts = require("typescript");

const here = fileURLToPath(new URL(".", import.meta.url));

function typeProblems(job) {
    const file = `${here}job.ts`;
    writeFileSync(file, `import type { IJob } from "kubernetes-models/batch/v1/Job";\n`
        + `export const job: IJob = ${JSON.stringify(job, null, 2)};\n`);
    const program = ts.createProgram([file], {
        strict: true,
        noEmit: true,
        skipLibCheck: true,
        target: ts.ScriptTarget.ES2022,
        module: ts.ModuleKind.CommonJS,
        types: [],
    });
    return ts.getPreEmitDiagnostics(program).map(
        diagnostic => ts.flattenDiagnosticMessageText(diagnostic.messageText, " "));
}

function problems(job) {
    if (job?.apiVersion !== "batch/v1" || job?.kind !== "Job")
        return ["not a batch/v1 Job"];
    try {
        new Job(job).validate();
    } catch (error) {
        return [error.message];
    }
    return typeProblems(job);
}

const file = process.argv[2];
const documents = parseAllDocuments(readFileSync(file, "utf8"), { uniqueKeys: true });
const errors = documents.flatMap(document => document.errors.map(error => error.message));
if (documents.length !== 1 || errors.length) {
    console.error(`${file}: not one YAML document${errors.length ? `: ${errors.join("; ")}` : ""}`);
    process.exit(1);
}
const job = documents[0].toJS();
const found = problems(job);
if (found.length) {
    console.error(`${file} is not a valid Job:\n  ${found.join("\n  ")}`);
    process.exit(1);
}

// The Job's own fields and its pods' fields, under the key written escaped as in the manifest.
const jobFields = job => job["\x73pec"];
const podFields = job => jobFields(job).template["\x73pec"];
const broken = {
    "an unknown field": job => { jobFields(job).completionMod = "Indexed"; },
    "a number written as a string": job => { jobFields(job).completions = "8"; },
    "a value the field does not allow": job => { podFields(job).restartPolicy = "Sometimes"; },
    "a container without its name": job => { delete podFields(job).containers[0].name; },
    "a field under the wrong parent": job => { podFields(job).completionMode = "Indexed"; },
    "a quantity that is not one": job => { podFields(job).containers[0].resources.requests.cpu = "four"; },
};
for (const [intent, breakIt] of Object.entries(broken)) {
    const copy = structuredClone(job);
    breakIt(copy);
    if (!problems(copy).length) {
        console.error(`the check let through the manifest with ${intent}`);
        process.exit(1);
    }
}
console.log(`${file}: a valid batch/v1 Job; ${Object.keys(broken).length} broken copies refused`);
