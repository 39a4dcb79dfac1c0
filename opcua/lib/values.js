"use strict";
// How cache texts, times and qualities become OPC UA values, and back.
const { Variant, DataType, StatusCodes, DataValue } = require("node-opcua");

// The OPC DA quality bits the server sends, and the status codes they map to.
const QUALITY_GOOD = 0xc0;
const QUALITY_UNCERTAIN = 0x40;

// A whole text that is a decimal number (blanks around it allowed), as the
// server's own number test reads it.
const NUMBER = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$/;

// Number where the text is a number, else the text.
function textToVariant(text) {
  if (NUMBER.test(text)) {
    const number = Number(text);
    if (Number.isFinite(number)) return new Variant({ dataType: DataType.Double, value: number });
  }
  return new Variant({ dataType: DataType.String, value: text });
}

// good -> Good, uncertain -> Uncertain, anything else (bad) -> Bad.
function qualityToStatus(quality) {
  if ((quality & 0xc0) === QUALITY_GOOD) return StatusCodes.Good;
  if ((quality & 0xc0) === QUALITY_UNCERTAIN) return StatusCodes.Uncertain;
  return StatusCodes.Bad;
}

// The text a written value stores: numbers in their shortest form,
// Booleans as 1 or 0, times in ISO 8601, null as the empty text.
function variantToText(variant) {
  const value = variant ? variant.value : null;
  if (value === null || value === undefined) return "";
  if (typeof value === "boolean") return value ? "1" : "0";
  if (value instanceof Date) return value.toISOString();
  if (Array.isArray(value) || ArrayBuffer.isView(value)) return Array.from(value).join(",");
  return String(value);
}

// The data value of a cache item.
function itemToDataValue(item, serverTime = new Date()) {
  return new DataValue({
    value: textToVariant(item.value),
    statusCode: qualityToStatus(item.quality),
    sourceTimestamp: new Date(item.time),
    serverTimestamp: serverTime,
  });
}

module.exports = { textToVariant, qualityToStatus, variantToText, itemToDataValue };
