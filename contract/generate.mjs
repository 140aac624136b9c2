#!/usr/bin/env node
// Turns the host contract and the format table into code for both halves of
// the program:
//
//   node contract/generate.mjs --cpp <dir>   host_contract.h, host_events.h, format_table.h
//   node contract/generate.mjs --ts <dir>    hostContract.ts and formats.ts
//
// Both options may be given together. The JSON files are read from the
// folder this script lives in. Node.js 20 or newer; no packages.
import { mkdirSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

class ContractError extends Error {}

function fail(message) {
  throw new ContractError(message);
}

function readJson(name) {
  const path = join(here, name);
  try {
    return JSON.parse(readFileSync(path, 'utf8'));
  } catch (error) {
    fail(`${path}: ${error.message}`);
  }
}

// ---------------------------------------------------------------------------
// Reading and checking the two files

const EXECUTIONS = { eventLoop: 'EventLoop', worker: 'Worker', database: 'Database', dialog: 'Dialog' };
const ERROR_SHAPES = { message: 'Message', coded: 'Coded' };
const RESERVED_CONSTANTS = new Set(['kName', 'kExecution', 'kErrors']);

function constantName(text) {
  const words = String(text).split(/[^A-Za-z0-9]+|(?<=[a-z0-9])(?=[A-Z])/).filter(Boolean);
  return 'k' + words.map((w) => w[0].toUpperCase() + w.slice(1)).join('');
}

function camelName(snake) {
  return snake.replace(/_([a-z0-9])/g, (_, c) => c.toUpperCase());
}

function loadContract() {
  const contract = readJson('host-contract.json');
  const argTypes = contract.argTypes ?? fail('host-contract.json: argTypes missing');
  const types = contract.types ?? {};
  for (const [name, text] of Object.entries(types)) {
    if (!/^[A-Z][A-Za-z0-9]*$/.test(name)) fail(`type name ${name} is not in UpperCamelCase`);
    if (typeof text !== 'string' || text.trim() === '') fail(`type ${name} has no TypeScript text`);
  }
  const error = contract.error ?? fail('host-contract.json: error missing');
  const codes = error.codes ?? [];
  if (new Set(codes).size !== codes.length) fail('error codes repeat');
  for (const code of codes) if (!/^[a-z][a-z0-9_]*$/.test(code)) fail(`error code ${code} is not snake_case`);
  if (!codes.includes(error.defaultCode)) fail(`error.defaultCode ${error.defaultCode} is not one of the codes`);

  const seen = new Set();
  const commands = (contract.commands ?? []).map((command) => {
    const where = `command ${command.name}`;
    if (typeof command.name !== 'string' || !/^[a-z][a-z0-9_]*$/.test(command.name)) {
      fail(`${where}: the name must be snake_case`);
    }
    if (seen.has(command.name)) fail(`${where} is declared twice`);
    seen.add(command.name);
    const execution = command.execution ?? 'eventLoop';
    if (!(execution in EXECUTIONS)) fail(`${where}: execution must be one of ${Object.keys(EXECUTIONS)}`);
    const errors = command.errors ?? 'message';
    if (!(errors in ERROR_SHAPES)) fail(`${where}: errors must be one of ${Object.keys(ERROR_SHAPES)}`);
    if (typeof command.answer !== 'string' || command.answer.trim() === '') fail(`${where}: answer type missing`);
    const keys = new Set();
    const args = (command.args ?? []).map((arg) => {
      if (typeof arg.key !== 'string' || !/^[a-z][A-Za-z0-9]*$/.test(arg.key)) {
        fail(`${where}: argument key ${arg.key} must be lowerCamelCase`);
      }
      if (keys.has(arg.key)) fail(`${where}: argument ${arg.key} is declared twice`);
      keys.add(arg.key);
      const type = argTypes[arg.type] ?? fail(`${where}: argument ${arg.key} has unknown type ${arg.type}`);
      const constant = constantName(arg.key);
      if (RESERVED_CONSTANTS.has(constant)) fail(`${where}: argument ${arg.key} clashes with ${constant}`);
      return { key: arg.key, typeName: arg.type, type, constant };
    });
    return {
      name: command.name,
      about: command.about ?? '',
      execution,
      errors,
      answer: command.answer,
      args,
      wrapper: camelName(command.name),
    };
  });
  if (commands.length === 0) fail('host-contract.json declares no commands');

  const eventNames = new Set();
  const events = (contract.events ?? []).map((event) => {
    if (typeof event.name !== 'string' || event.name === '') fail('an event has no name');
    if (eventNames.has(event.name)) fail(`event ${event.name} is declared twice`);
    eventNames.add(event.name);
    if (typeof event.payload !== 'string') fail(`event ${event.name}: payload type missing`);
    return {
      name: event.name,
      payload: event.payload,
      internal: event.internal === true,
      about: event.about ?? '',
      constant: constantName(event.name.replace(/^paperlark:/, '').replace(/^_+|_+$/g, '')),
    };
  });
  const constants = new Set();
  for (const event of events) {
    if (constants.has(event.constant)) fail(`event ${event.name}: its constant ${event.constant} is taken`);
    constants.add(event.constant);
  }

  return { argTypes, types, error: { ...error, codes }, commands, events };
}

function loadFormats() {
  const table = readJson('formats.json');
  const formats = table.formats ?? fail('formats.json: formats missing');
  const byExtension = new Map();
  const formatNames = new Set();
  const isLimit = (v) => v === null || (Number.isSafeInteger(v) && v > 0);
  for (const format of formats) {
    const where = `format ${format.format}`;
    if (typeof format.format !== 'string' || !/^[a-z][a-z0-9]*$/.test(format.format)) fail(`${where}: bad name`);
    if (formatNames.has(format.format)) fail(`${where} is declared twice`);
    formatNames.add(format.format);
    if (typeof format.textLike !== 'boolean') fail(`${where}: textLike must be true or false`);
    if (!isLimit(format.readLimit) || !isLimit(format.streamLimit)) fail(`${where}: limits must be null or > 0`);
    if (format.readLimit !== null && !format.tooLarge) fail(`${where}: a read limit needs its tooLarge message`);
    if (!Array.isArray(format.extensions) || format.extensions.length === 0) fail(`${where}: no extensions`);
    for (const extension of format.extensions) {
      if (!/^[a-z0-9]+$/.test(extension)) fail(`${where}: extension ${extension} must be lower-case ASCII`);
      if (byExtension.has(extension)) {
        fail(`extension ${extension} is in both ${byExtension.get(extension)} and ${format.format}`);
      }
      byExtension.set(extension, format.format);
    }
    if (format.mimeByExtension) {
      for (const extension of format.extensions) {
        if (!format.mimeByExtension[extension]) fail(`${where}: extension ${extension} has no media type`);
      }
      for (const extension of Object.keys(format.mimeByExtension)) {
        if (!format.extensions.includes(extension)) fail(`${where}: media type for unlisted ${extension}`);
      }
    } else if (typeof format.mime !== 'string' || format.mime === '') {
      fail(`${where}: media type missing`);
    }
  }
  if (!formatNames.has(table.noExtension)) fail(`noExtension ${table.noExtension} is not a format`);
  if (typeof table.unknown !== 'string' || formatNames.has(table.unknown)) fail('unknown must name no table format');
  const limits = table.writeLimits ?? fail('formats.json: writeLimits missing');
  for (const key of ['text', 'base64Text', 'binary']) {
    if (!Number.isSafeInteger(limits[key]) || limits[key] <= 0) fail(`writeLimits.${key} must be > 0`);
  }

  const expand = (list, where) =>
    list.flatMap((entry) => {
      if (entry.startsWith('@')) {
        const format = formats.find((f) => f.format === entry.slice(1)) ?? fail(`${where}: no format ${entry}`);
        return format.extensions;
      }
      if (!byExtension.has(entry)) fail(`${where}: extension ${entry} is not in the table`);
      return [entry];
    });
  const dialogs = table.dialogFilters ?? fail('formats.json: dialogFilters missing');
  const open = { name: dialogs.open.name, extensions: expand(dialogs.open.extensions, 'open filter') };
  const save = dialogs.save.map((filter) => {
    for (const format of filter.formats) if (!formatNames.has(format)) fail(`save filter: no format ${format}`);
    return { formats: filter.formats, name: filter.name, extensions: expand(filter.extensions, filter.name) };
  });
  const saveOtherwise = {
    name: dialogs.saveOtherwise.name,
    extensions: expand(dialogs.saveOtherwise.extensions, dialogs.saveOtherwise.name),
  };

  const ui = table.interface ?? fail('formats.json: interface missing');
  const uiFormats = new Set([...formatNames, table.unknown, ...ui.extraFormats]);
  for (const format of ui.textLikeFormats) if (!uiFormats.has(format)) fail(`textLikeFormats: no format ${format}`);
  for (const extension of ui.refusedExtensions) {
    if (!/^[a-z0-9]+$/.test(extension)) fail(`refused extension ${extension} must be lower-case ASCII`);
    if (byExtension.has(extension)) fail(`refused extension ${extension} is also in the table`);
  }

  const extensions = formats.flatMap((format) =>
    format.extensions.map((extension) => ({
      extension,
      format: format.format,
      mime: format.mimeByExtension ? format.mimeByExtension[extension] : format.mime,
    })),
  );
  return {
    formats,
    extensions,
    noExtension: table.noExtension,
    unknown: table.unknown,
    writeLimits: limits,
    dialogs: { open, save, saveOtherwise },
    ui,
  };
}

// ---------------------------------------------------------------------------
// C++

const HEADER_NOTE = (source) =>
  `// Generated by contract/generate.mjs from contract/${source}. Do not edit:\n` +
  `// change the JSON file and rebuild.\n`;

const cppString = (text) => JSON.stringify(String(text));
const cppComment = (text, indent = '') =>
  text ? wrap(text, 100 - indent.length - 3).map((line) => `${indent}// ${line}\n`).join('') : '';

function wrap(text, width) {
  const lines = [];
  let line = '';
  for (const word of String(text).split(/\s+/).filter(Boolean)) {
    if (line && line.length + 1 + word.length > width) {
      lines.push(line);
      line = word;
    } else {
      line = line ? `${line} ${word}` : word;
    }
  }
  if (line) lines.push(line);
  return lines;
}

function hostContractHeader(contract) {
  let out = HEADER_NOTE('host-contract.json');
  out += `#pragma once

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/dispatcher.h"
#include "contract/host_events.h"

namespace paperlark::contract {

// Kinds of failure a command declared with coded errors reports.
namespace errors {
`;
  for (const code of contract.error.codes) out += `inline constexpr const char* ${constantName(code)} = ${cppString(code)};\n`;
  out += `// The kind of a coded command's failure that names none.\n`;
  out += `inline constexpr const char* kDefaultCode = ${cppString(contract.error.defaultCode)};\n`;
  out += `}  // namespace errors\n`;

  for (const command of contract.commands) {
    out += `\n${cppComment(command.about)}namespace ${command.name} {\n`;
    out += `inline constexpr const char* kName = ${cppString(command.name)};\n`;
    out += `inline constexpr Execution kExecution = Execution::${EXECUTIONS[command.execution]};\n`;
    out += `inline constexpr ErrorShape kErrors = ErrorShape::${ERROR_SHAPES[command.errors]};\n`;
    for (const arg of command.args) {
      out += `inline constexpr ArgKey<ArgType::${arg.type.cpp}> ${arg.constant}{${cppString(arg.key)}};\n`;
    }
    const argList = command.args.map((arg) => `{${arg.constant}.name, ${arg.constant}.type}`).join(', ');
    out += `// The dispatcher's command running \`handler\`.\n`;
    out += `inline Command command(Handler handler) {\n`;
    out += `  return Command{kName, {${argList}}, std::move(handler), kExecution, kErrors};\n`;
    out += `}\n}  // namespace ${command.name}\n`;
  }

  out += `\n// Every command's name, in the order of the contract.\n`;
  out += `inline constexpr std::array<const char*, ${contract.commands.length}> kCommandNames = {\n`;
  for (const command of contract.commands) out += `    ${command.name}::kName,\n`;
  out += `};\n\n// Every command as the contract declares it, without a handler.\n`;
  out += `inline std::vector<Command> declared_commands() {\n  std::vector<Command> commands;\n`;
  for (const command of contract.commands) out += `  commands.push_back(${command.name}::command(nullptr));\n`;
  out += `  return commands;\n}\n\n}  // namespace paperlark::contract\n`;
  return out;
}

// The event names alone, for code that sends events but runs no commands.
function hostEventsHeader(contract) {
  let out = HEADER_NOTE('host-contract.json');
  out += `#pragma once\n\n// Events the host sends to the page.\nnamespace paperlark::contract::events {\n\n`;
  for (const event of contract.events) {
    out += cppComment(`${event.about}${event.about ? '. ' : ''}Payload: ${event.payload}.`);
    out += `inline constexpr const char* ${event.constant} = ${cppString(event.name)};\n`;
  }
  out += `\n}  // namespace paperlark::contract::events\n`;
  return out;
}

function formatTableHeader(table) {
  const limit = (v) => (v === null ? 'std::nullopt' : `std::uint64_t{${v}}`);
  const list = (items) => items.map((e) => cppString(e)).join(', ');
  let out = HEADER_NOTE('formats.json');
  out += `#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace paperlark::contract::formats {

struct Format {
  std::string_view name;
  // Opened as text: read whole and decoded.
  bool text_like;
  // The media type of every file of this format, unless mime_by_extension.
  std::string_view mime;
  bool mime_by_extension;
  // Inclusive limits in bytes: read_document, and the stream scheme
  // (a format without a stream limit is not streamed).
  std::optional<std::uint64_t> read_limit;
  std::optional<std::uint64_t> stream_limit;
  // The failure text of a file over the read limit.
  std::string_view too_large;
};

struct Extension {
  std::string_view extension;
  std::string_view format;
  std::string_view mime;
};

struct DialogFilter {
  std::string_view name;
  std::span<const std::string_view> extensions;
};

struct SaveFilter {
  std::span<const std::string_view> formats;
  DialogFilter filter;
};

`;
  for (const format of table.formats) {
    out += `inline constexpr std::string_view ${constantName(format.format)} = ${cppString(format.format)};\n`;
  }
  out += `// A name without an extension.\ninline constexpr std::string_view kNoExtension = ${cppString(table.noExtension)};\n`;
  out += `// An extension not in the table.\ninline constexpr std::string_view kUnknown = ${cppString(table.unknown)};\n\n`;
  out += `inline constexpr Format kFormats[] = {\n`;
  for (const f of table.formats) {
    out += `    {${cppString(f.format)}, ${f.textLike}, ${cppString(f.mimeByExtension ? '' : f.mime)}, ${Boolean(f.mimeByExtension)}, `;
    out += `${limit(f.readLimit)}, ${limit(f.streamLimit)}, ${cppString(f.tooLarge ?? '')}},\n`;
  }
  out += `};\n\n// Every extension with its format and media type, formats in table order.\n`;
  out += `inline constexpr Extension kExtensions[] = {\n`;
  for (const e of table.extensions) out += `    {${cppString(e.extension)}, ${cppString(e.format)}, ${cppString(e.mime)}},\n`;
  out += `};\n\n`;
  out += `inline constexpr std::uint64_t kTextWriteLimit = ${table.writeLimits.text};\n`;
  out += `inline constexpr std::uint64_t kBase64TextLimit = ${table.writeLimits.base64Text};\n`;
  out += `inline constexpr std::uint64_t kBinaryWriteLimit = ${table.writeLimits.binary};\n\n`;

  out += `// Native file dialogs.\n`;
  out += `inline constexpr std::string_view kOpenFilterExtensions[] = {${list(table.dialogs.open.extensions)}};\n`;
  out += `inline constexpr DialogFilter kOpenFilter{${cppString(table.dialogs.open.name)}, kOpenFilterExtensions};\n`;
  table.dialogs.save.forEach((filter, i) => {
    out += `inline constexpr std::string_view kSaveFilter${i}Formats[] = {${list(filter.formats)}};\n`;
    out += `inline constexpr std::string_view kSaveFilter${i}Extensions[] = {${list(filter.extensions)}};\n`;
  });
  out += `// The save filter for each format named; kSaveFilterOtherwise for any other.\n`;
  out += `inline constexpr SaveFilter kSaveFilters[] = {\n`;
  table.dialogs.save.forEach((filter, i) => {
    out += `    {kSaveFilter${i}Formats, {${cppString(filter.name)}, kSaveFilter${i}Extensions}},\n`;
  });
  out += `};\n`;
  out += `inline constexpr std::string_view kSaveFilterOtherwiseExtensions[] = {${list(table.dialogs.saveOtherwise.extensions)}};\n`;
  out += `inline constexpr DialogFilter kSaveFilterOtherwise{${cppString(table.dialogs.saveOtherwise.name)}, kSaveFilterOtherwiseExtensions};\n\n`;

  out += `// The table's entry of a format or of a lower-cased extension; null when absent.
constexpr const Format* find_format(std::string_view name) {
  for (const Format& format : kFormats)
    if (format.name == name) return &format;
  return nullptr;
}
constexpr const Extension* find_extension(std::string_view extension) {
  for (const Extension& entry : kExtensions)
    if (entry.extension == extension) return &entry;
  return nullptr;
}

}  // namespace paperlark::contract::formats
`;
  return out;
}

// ---------------------------------------------------------------------------
// TypeScript

const TS_NOTE = (source) =>
  `// Generated by contract/generate.mjs from contract/${source}. Do not edit:\n` +
  `// change the JSON file; the npm scripts regenerate this file.\n`;
const tsString = (text) => `'${String(text).replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;
const tsKey = (name) => (/^[A-Za-z_$][A-Za-z0-9_$]*$/.test(name) ? name : tsString(name));
const tsDoc = (text, indent = '') => (text ? `${indent}/** ${text} */\n` : '');

function hostContractTs(contract) {
  let out = TS_NOTE('host-contract.json');
  out += `/* eslint-disable */\n\n`;
  for (const [name, text] of Object.entries(contract.types)) {
    const body = text.trim();
    out += `export type ${name} =${body.startsWith('|') ? '\n  ' : ' '}${body};\n`;
  }
  out += `\n/** Kinds of failure of a command whose errors are coded. */\n`;
  out += `export type HostErrorCode = ${contract.error.codes.map(tsString).join(' | ')};\n`;
  out += `export const HOST_ERROR_CODES: readonly HostErrorCode[] = [${contract.error.codes.map(tsString).join(', ')}];\n`;
  out += `export interface HostCodedError {\n  code: HostErrorCode;\n  message: string;\n}\n`;
  out += `/** What a failed command rejects with: the message, or {code, message} for a coded command. */\n`;
  out += `export type HostError = string | HostCodedError;\n\n`;

  out += `/** Each command's argument object. */\nexport interface HostCommandArgs {\n`;
  for (const command of contract.commands) {
    if (command.args.length === 0) {
      out += `  ${command.name}: Record<string, never>;\n`;
      continue;
    }
    const members = command.args.map((a) => `${a.key}${a.type.optional ? '?' : ''}: ${a.type.ts}`).join('; ');
    out += `  ${command.name}: { ${members} };\n`;
  }
  out += `}\n\n/** Each command's answer. */\nexport interface HostCommandAnswers {\n`;
  for (const command of contract.commands) out += `  ${command.name}: ${command.answer};\n`;
  out += `}\n\nexport type HostCommandName = keyof HostCommandArgs;\n`;
  out += `export type HostArgType = ${Object.keys(contract.argTypes).map(tsString).join(' | ')};\n`;
  out += `export interface HostCommandMeta {
  readonly name: HostCommandName;
  readonly args: ReadonlyArray<{ readonly key: string; readonly type: HostArgType; readonly optional: boolean }>;
  /**
   * Where the host runs it: 'eventLoop' (at once, in order), 'worker' (on a small pool off the event
   * loop: it touches files; calls naming the same path run in order), 'database' (on the one thread
   * that owns the database, in call order) or 'dialog' (on a thread of its own: it waits for the user).
   */
  readonly execution: 'eventLoop' | 'worker' | 'database' | 'dialog';
  /** 'coded': failures are {code, message}; 'message': a plain string. */
  readonly errors: 'message' | 'coded';
}

export const HOST_COMMANDS = {
`;
  for (const command of contract.commands) {
    const args = command.args
      .map((a) => `{ key: ${tsString(a.key)}, type: ${tsString(a.typeName)}, optional: ${a.type.optional} }`)
      .join(', ');
    out += `  ${command.name}: { name: ${tsString(command.name)}, args: [${args}], execution: ${tsString(command.execution)}, errors: ${tsString(command.errors)} },\n`;
  }
  out += `} as const satisfies { readonly [K in HostCommandName]: HostCommandMeta & { readonly name: K } };\n\n`;

  out += `/** Payloads of the events the host sends to the page. */\nexport interface HostEventPayloads {\n`;
  for (const event of contract.events.filter((e) => !e.internal)) {
    out += tsDoc(event.about, '  ');
    out += `  ${tsKey(event.name)}: ${event.payload};\n`;
  }
  out += `}\nexport type HostEventName = keyof HostEventPayloads;\n`;
  out += `export const HOST_EVENTS: readonly HostEventName[] = [${contract.events
    .filter((e) => !e.internal)
    .map((e) => tsString(e.name))
    .join(', ')}];\n\n`;

  out += `/** Sends one command; resolves with its answer or rejects with its HostError. */
export type HostInvoke = (name: HostCommandName, args: Record<string, unknown>) => Promise<unknown>;

/** One typed function per command. */
export interface HostCommands {
`;
  const signature = (command) => {
    if (command.args.length === 0) return '()';
    const optional = command.args.every((a) => a.type.optional);
    return `(args${optional ? '?' : ''}: HostCommandArgs['${command.name}'])`;
  };
  for (const command of contract.commands) {
    out += tsDoc(command.about, '  ');
    out += `  ${command.wrapper}${signature(command)}: Promise<HostCommandAnswers['${command.name}']>;\n`;
  }
  out += `}

export function createHostCommands(invoke: HostInvoke): HostCommands {
  return {
`;
  for (const command of contract.commands) {
    const param = command.args.length === 0 ? '()' : signature(command);
    const value = command.args.length === 0 ? '{}' : command.args.every((a) => a.type.optional) ? 'args ?? {}' : 'args';
    out += `    ${command.wrapper}: ${param} =>\n      invoke(${tsString(command.name)}, ${value}) as Promise<HostCommandAnswers['${command.name}']>,\n`;
  }
  out += `  };\n}\n`;
  return out;
}

function formatsTs(table) {
  const names = table.formats.map((f) => f.format);
  let out = TS_NOTE('formats.json');
  out += `/* eslint-disable */\n\n`;
  out += `/** A document format as the host classifies a file name. */\n`;
  out += `export type HostFormat = ${[...names, table.unknown].map(tsString).join(' | ')};\n`;
  out += `/** The interface's formats: the host's and its own. */\n`;
  out += `export type InterfaceFormat = HostFormat${table.ui.extraFormats.map((f) => ` | ${tsString(f)}`).join('')};\n\n`;
  out += `export interface FormatInfo {
  readonly format: HostFormat;
  readonly textLike: boolean;
  /** Empty when each extension has its own media type (see EXTENSION_MIME_TYPES). */
  readonly mime: string;
  /** Inclusive byte limits: opening through read_document, and the stream scheme (null: none / not streamed). */
  readonly readLimit: number | null;
  readonly streamLimit: number | null;
  readonly extensions: readonly string[];
}

export const FORMATS: readonly FormatInfo[] = [
`;
  for (const f of table.formats) {
    out += `  { format: ${tsString(f.format)}, textLike: ${f.textLike}, mime: ${tsString(f.mimeByExtension ? '' : f.mime)}, `;
    out += `readLimit: ${f.readLimit}, streamLimit: ${f.streamLimit}, extensions: [${f.extensions.map(tsString).join(', ')}] },\n`;
  }
  out += `];\n\n/** Lower-cased extension -> format, for every extension in the table. */\n`;
  out += `export const EXTENSION_FORMATS: ReadonlyMap<string, HostFormat> = new Map<string, HostFormat>([\n`;
  for (const e of table.extensions) out += `  [${tsString(e.extension)}, ${tsString(e.format)}],\n`;
  out += `]);\n\n/** Lower-cased extension -> media type. */\n`;
  out += `export const EXTENSION_MIME_TYPES: ReadonlyMap<string, string> = new Map<string, string>([\n`;
  for (const e of table.extensions) out += `  [${tsString(e.extension)}, ${tsString(e.mime)}],\n`;
  out += `]);\n\n`;
  out += `/** The format of a name without an extension. */\nexport const NO_EXTENSION_FORMAT: HostFormat = ${tsString(table.noExtension)};\n`;
  out += `/** The format of an extension not in the table. */\nexport const UNKNOWN_FORMAT: HostFormat = ${tsString(table.unknown)};\n\n`;
  out += `/** Formats the interface shows as text. */\n`;
  out += `export const INTERFACE_TEXT_LIKE_FORMATS: readonly InterfaceFormat[] = [${table.ui.textLikeFormats.map(tsString).join(', ')}];\n`;
  out += `/** Extensions the interface refuses before asking the host to read the file. */\n`;
  out += `export const REFUSED_EXTENSIONS: readonly string[] = [${table.ui.refusedExtensions.map(tsString).join(', ')}];\n\n`;
  out += `export const WRITE_LIMITS = { text: ${table.writeLimits.text}, base64Text: ${table.writeLimits.base64Text}, binary: ${table.writeLimits.binary} } as const;\n\n`;
  out += `/**
 * The extension of a file name (the final component of its path): the text after its last dot,
 * ASCII lower-cased. A name without a dot, or whose only dot is its first character ("README",
 * "Dockerfile", ".env"), has none (null); so has one whose extension is not valid Unicode.
 */
export function extensionOfName(name: string): string | null {
  const dot = name.lastIndexOf('.');
  if (dot <= 0) return null;
  const extension = name.slice(dot + 1);
  if (/\\p{Cs}/u.test(extension)) return null;
  return extension.replace(/[A-Z]/g, (c) => c.toLowerCase());
}

/** The format of an extension as extensionOfName gives it. */
export function formatOfExtension(extension: string | null): HostFormat {
  if (extension === null) return NO_EXTENSION_FORMAT;
  return EXTENSION_FORMATS.get(extension) ?? UNKNOWN_FORMAT;
}
`;
  return out;
}

// ---------------------------------------------------------------------------

function write(dir, name, text, { onlyIfChanged }) {
  mkdirSync(dir, { recursive: true });
  const path = join(dir, name);
  if (onlyIfChanged && existsSync(path) && readFileSync(path, 'utf8') === text) return;
  writeFileSync(path, text);
}

function main(argv) {
  const targets = { cpp: null, ts: null };
  for (let i = 0; i < argv.length; i++) {
    const option = argv[i].replace(/^--/, '');
    if (!(option in targets) || !argv[i].startsWith('--') || i + 1 >= argv.length) {
      console.error('usage: node generate.mjs [--cpp <dir>] [--ts <dir>]');
      return 2;
    }
    targets[option] = resolve(argv[++i]);
  }
  if (!targets.cpp && !targets.ts) {
    console.error('usage: node generate.mjs [--cpp <dir>] [--ts <dir>]');
    return 2;
  }
  try {
    const contract = loadContract();
    const table = loadFormats();
    if (targets.cpp) {
      // Always written: the build compares the output's time with the inputs'.
      write(targets.cpp, 'host_contract.h', hostContractHeader(contract), { onlyIfChanged: false });
      write(targets.cpp, 'host_events.h', hostEventsHeader(contract), { onlyIfChanged: false });
      write(targets.cpp, 'format_table.h', formatTableHeader(table), { onlyIfChanged: false });
    }
    if (targets.ts) {
      // Unchanged files are left alone so watchers do not rebuild for nothing.
      write(targets.ts, 'hostContract.ts', hostContractTs(contract), { onlyIfChanged: true });
      write(targets.ts, 'formats.ts', formatsTs(table), { onlyIfChanged: true });
    }
  } catch (error) {
    if (!(error instanceof ContractError)) throw error;
    console.error(`contract: ${error.message}`);
    return 1;
  }
  return 0;
}

process.exitCode = main(process.argv.slice(2));
