/// Local storage as the controller uses it: any failure (storage disabled or full) is quiet.
export class QuietStorage {
  constructor(private readonly storage: () => Storage | null) {}

  get(key: string): string | null {
    try {
      return this.storage()?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }

  set(key: string, value: string): void {
    try {
      this.storage()?.setItem(key, value);
    } catch {
      /* storage full or disabled */
    }
  }

  remove(key: string): void {
    try {
      this.storage()?.removeItem(key);
    } catch {
      /* ignored */
    }
  }

  /** Removes every key that the test accepts. */
  removeWhere(test: (key: string) => boolean): void {
    try {
      const storage = this.storage();
      if (!storage) return;
      const doomed: string[] = [];
      for (let i = 0; i < storage.length; i += 1) {
        const key = storage.key(i);
        if (key && test(key)) doomed.push(key);
      }
      for (const key of doomed) storage.removeItem(key);
    } catch {
      /* ignored */
    }
  }
}
